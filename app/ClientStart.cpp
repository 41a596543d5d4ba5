/*
 * Leads from the login dialog to the hall window and, after a failed login, back again. The dialog
 * writes the credentials into the shared user record; its acceptance opens a hall on a new link
 * with that record. Cancelling the dialog or closing the hall emits finished.
 */
#include "app/ClientStart.h"

#include <QMessageBox>
#include <QTimer>

#include <utility>

#include "app/ClientRooms.h"
#include "app/Login.h"
#include "app/QtText.h"
#include "app/kivRoomHall.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"

namespace kiv {

ClientStart::ClientStart(EventLoop& loop, const TEncrypt& cipher, TkivChatCFG& cfg, RoomHost host)
    : loop_(loop), cipher_(cipher), cfg_(cfg), host_(std::move(host)) {}

ClientStart::~ClientStart() {
    hall_.reset();
    link_.reset();
    delete login_;
}

void ClientStart::showLogin() {
    // The pointer is a QPointer, so a dialog that already deleted itself on closing reads as null
    // and is not deleted twice.
    delete login_;
    user_ = OwnUserRecord{};
    login_ = new TfrmLogin(loop_, cipher_, cfg_, user_);
    login_->setAttribute(Qt::WA_DeleteOnClose);
    connect(login_, &QDialog::accepted, this, &ClientStart::openHall);
    connect(login_, &QDialog::rejected, this, &ClientStart::finished);
    login_->open();
}

void ClientStart::showHall(std::int32_t userId, const std::string& passwordDigest) {
    user_ = OwnUserRecord{};
    user_.userId = userId;
    user_.passwordDigest = passwordDigest;
    openHall();
}

void ClientStart::openHall() {
    // The old hall must go before its link is replaced, because it uses the link to its end.
    hall_.reset();
    link_ = std::make_unique<UdpHallLink>(loop_, cipher_);
    link_->open();
    hall_ = std::make_unique<TfrmRoomHall>(loop_, *link_, cfg_, user_, hallSettingsOf(cfg_));
    hall_->setRoomHost(host_);
    connect(hall_.get(), &TfrmRoomHall::loginFailedWith, this, &ClientStart::onLoginFailed);
    connect(hall_.get(), &TfrmRoomHall::windowClosed, this, &ClientStart::finished);
    // The exchange empties the request, so a hall opened later does not enter the same room again.
    if (roomToEnter_) hall_->enterRoomOnceReady(*std::exchange(roomToEnter_, std::nullopt));
    hall_->show();
}

void ClientStart::onLoginFailed(const QString& text, bool refused) {
    // Read before showLogin(), which resets the record: an id of 1234 would be 0 afterwards.
    const std::int32_t typedId = user_.userId;
    const QString password = refused ? QString() : fromUtf8(cfg_.typedPassword());
    showLogin();
    login_->fillIn(typedId, password);
    QMessageBox::information(login_, fromUtf8(kCaptionNote), text);
    // The hall that failed is still inside its own handler: it goes once that has returned.
    QTimer::singleShot(0, this, [this] {
        // A visible hall is one still in use and is left alone.
        if (hall_ && !hall_->isVisible()) {
            hall_.reset();
            link_.reset();
        }
    });
}

}  // namespace kiv
