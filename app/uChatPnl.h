#pragma once

#include <QFrame>

#include <cstdint>
#include <functional>

namespace kiv {

struct AcceptedRoom;

// The panel the hall hosts one open room in. Until the room window exists it shows which room
// the room server let us into and offers the room's own actions.
class TChatPnl final : public QFrame {
    Q_OBJECT

public:
    TChatPnl(const AcceptedRoom& room, QWidget* parent = nullptr);

    std::int32_t roomId() const { return roomId_; }
    const QString& roomName() const { return roomName_; }

    // Set by the hall.
    std::function<void(std::int32_t roomId)> OnRoomClose;
    std::function<void()> OnSelfInfo;

private:
    QWidget* buildHeader(const AcceptedRoom& room);
    QWidget* buildActions();

    std::int32_t roomId_;
    QString roomName_;
};

}  // namespace kiv
