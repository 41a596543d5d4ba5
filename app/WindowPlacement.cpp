#include "app/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kiv {
namespace {

// The frame's extent beyond the client area; nothing known before a window manager framed
// the window.
QSize frameExtra(const QWidget& window) {
    return window.frameGeometry().size() - window.geometry().size();
}

void placeFrame(QWidget& window, QPoint centre, const QScreen* screen) {
    const QSize frame = window.size() + frameExtra(window);
    QPoint topLeft(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(
            std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
        topLeft.setY(
            std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
    }
    // A top-level window's position is its frame's.
    window.move(topLeft);
}

}  // namespace

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    placeFrame(window, screen->availableGeometry().center(), screen);
}

void placeOver(QWidget& window, const QWidget& over) {
    window.adjustSize();
    placeFrame(window, over.frameGeometry().center(), over.screen());
}

}  // namespace kiv
