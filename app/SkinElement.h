#pragma once

#include <QFrame>
#include <QString>

namespace kiv {

// A frame that a skin styles by its element name ("panel", "toolpanel", "atroom", ...).
inline QFrame* skinnedFrame(const char* element, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(element));
    return frame;
}

}  // namespace kiv
