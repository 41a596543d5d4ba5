#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ChatMulti.h"
#include "app/Login.h"
#include "protocol/OwnUserRecord.h"

namespace kiv {

class EventLoop;
class TEncrypt;
class TfrmRoomHall;
class TkivChatCFG;
class UdpHallLink;

// The client's way in: the login dialog, then the hall window with a link of its own. A login
// the hall server refused, or one no hall server answered, brings the login dialog back with
// the id kept, saying why; the next attempt starts afresh.
class ClientStart final : public QObject {
    Q_OBJECT

public:
    ClientStart(EventLoop& loop, const TEncrypt& cipher, TkivChatCFG& cfg, RoomHost host);
    ~ClientStart() override;
    ClientStart(const ClientStart&) = delete;
    ClientStart& operator=(const ClientStart&) = delete;

    // The room to enter once the first hall page has come.
    void enterRoomOnceReady(std::int32_t roomId) { roomToEnter_ = roomId; }
    void showLogin();
    // Straight to the hall with known credentials (a start from the command line).
    void showHall(std::int32_t userId, const std::string& passwordDigest);

    TfrmLogin* loginDialog() const { return login_; }
    TfrmRoomHall* hall() const { return hall_.get(); }

signals:
    // The user cancelled the login dialog or the hall window closed: the program ends.
    void finished();

private:
    void openHall();
    void onLoginFailed(const QString& text, bool refused);

    EventLoop& loop_;
    const TEncrypt& cipher_;
    TkivChatCFG& cfg_;
    RoomHost host_;
    OwnUserRecord user_;
    std::optional<std::int32_t> roomToEnter_;
    QPointer<TfrmLogin> login_;
    std::unique_ptr<UdpHallLink> link_;
    std::unique_ptr<TfrmRoomHall> hall_;  // after the link: it uses the link to its end
};

}  // namespace kiv
