#pragma once

#include <QFrame>

#include <cstdint>
#include <functional>

namespace kiv {

struct AcceptedRoom;
struct RoomHost;
class TfrmChatMulti;

// The panel the hall hosts one open room in: it holds the room window, which fills it.
class TChatPnl final : public QFrame {
    Q_OBJECT

public:
    // Creates the room window and starts the room's session.
    TChatPnl(const AcceptedRoom& room, const RoomHost& host, QWidget* parent = nullptr);

    std::int32_t roomId() const { return roomId_; }
    const QString& roomName() const { return roomName_; }
    TfrmChatMulti* roomWindow() const { return window_; }

    // Set by the hall.
    std::function<void(std::int32_t roomId)> OnRoomClose;
    std::function<void()> OnSelfInfo;

private:
    std::int32_t roomId_;
    QString roomName_;
    TfrmChatMulti* window_;
};

}  // namespace kiv
