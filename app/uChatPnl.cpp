#include "app/uChatPnl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"
#include "foundation/TextUtils.h"
#include "session/HallView.h"

namespace kiv {

TChatPnl::TChatPnl(const AcceptedRoom& room, QWidget* parent)
    : QFrame(parent), roomId_(room.answer.roomId), roomName_(fromUtf8(room.answer.room.name)) {
    setObjectName(QStringLiteral("atroom"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(buildHeader(room), 0, Qt::AlignHCenter);
    layout->addWidget(buildActions(), 0, Qt::AlignHCenter);
    layout->addStretch();
}

QWidget* TChatPnl::buildHeader(const AcceptedRoom& room) {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("panel"));
    header->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(8);
    auto* name = new QLabel(roomName_, header);
    name->setObjectName(QStringLiteral("roomName"));
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(20);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name);
    auto* id = new QLabel(QString::fromUtf8(ui::kRoomIdLabel) + QString::number(roomId_), header);
    id->setObjectName(QStringLiteral("roomId"));
    id->setAlignment(Qt::AlignCenter);
    layout->addWidget(id);
    const QString server = fromUtf8(addressToText(room.serverAddress)) + QLatin1Char(':') +
                           QString::number(room.serverPort);
    auto* where = new QLabel(QString::fromUtf8(ui::kRoomServerLabel) + server, header);
    where->setAlignment(Qt::AlignCenter);
    layout->addWidget(where);
    return header;
}

QWidget* TChatPnl::buildActions() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* selfInfo = new QPushButton(QString::fromUtf8(ui::kSelfInfoButton), row);
    selfInfo->setObjectName(QStringLiteral("button"));
    connect(selfInfo, &QPushButton::clicked, this, [this] {
        if (OnSelfInfo) OnSelfInfo();
    });
    auto* close = new QPushButton(QString::fromUtf8(ui::kCloseRoomButton), row);
    close->setObjectName(QStringLiteral("button"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (OnRoomClose) OnRoomClose(roomId_);
    });
    layout->addWidget(selfInfo);
    layout->addWidget(close);
    return row;
}

}  // namespace kiv
