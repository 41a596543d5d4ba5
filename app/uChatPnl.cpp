/*
 * Wraps one room window in a frameless panel that it fills, and relays the window's close and
 * self-info callbacks to the panel's own.
 */
#include "app/uChatPnl.h"

#include <QVBoxLayout>

#include "app/ChatMulti.h"
#include "app/QtText.h"
#include "session/HallView.h"

namespace kiv {

TChatPnl::TChatPnl(const AcceptedRoom& room, const RoomHost& host, QWidget* parent)
    : QFrame(parent),
      roomId_(room.answer.roomId),
      roomName_(fromUtf8(room.answer.room.name)),
      window_(new TfrmChatMulti(host, this)) {
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window_);
    // The panel's own callbacks can only be set after construction, so they are tested when they
    // fire; a call made during start() below finds them empty and is dropped.
    window_->OnRoomClose = [this](std::int32_t roomId) {
        if (OnRoomClose) OnRoomClose(roomId);
    };
    window_->OnSelfInfo = [this] {
        if (OnSelfInfo) OnSelfInfo();
    };
    window_->start(room);
}

}  // namespace kiv
