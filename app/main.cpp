#include <QApplication>
#include <QDialog>

#include <string>
#include <vector>

#include "app/ClientRooms.h"
#include "app/Login.h"
#include "app/QtEventLoop.h"
#include "app/QtText.h"
#include "app/RoomLinkScheme.h"
#include "app/kivRoomHall.h"
#include "chat/PhraseLibrary.h"
#include "foundation/kivEncrypt.h"
#include "session/OwnUserRecord.h"
#include "session/ProgramFolder.h"
#include "session/SetSkin.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::RoomLinkScheme::registerScheme();
    QApplication application(argc, argv);
    application.setApplicationName(kiv::fromUtf8(kiv::kProgramTitle));

    kiv::TkivChatCFG cfg(kiv::executableFolder());
    // Fun phrases travel as numbers: without the library the client cannot show them.
    const kiv::PhraseLibrary phrases(cfg.programFolder());
    const kiv::TEncrypt cipher(cfg.deploySettings().messageKey);
    kiv::TSetSkin skin(cfg.programFolder());
    application.setStyleSheet(kiv::fromUtf8(skin.gSkinData()));

    kiv::QtEventLoop loop;
    kiv::OwnUserRecord user;
    const std::vector<std::string> args = arguments(argc, argv);
    if (const auto credentials = cfg.readCommandLine(args)) {
        user.userId = credentials->userId;
        user.passwordDigest = credentials->passwordDigest;
    } else {
        kiv::TfrmLogin login(loop, cipher, cfg, user);
        if (login.exec() != QDialog::Accepted) return 0;
    }

    kiv::UdpHallLink link(loop, cipher);
    link.open();
    kiv::TfrmRoomHall hall(loop, link, cfg, user, kiv::hallSettingsOf(cfg));
    const kiv::ClientRooms rooms(loop, cipher, cfg, &skin);
    kiv::RoomHost host = rooms.host();
    host.phrases = &phrases;
    hall.setRoomHost(std::move(host));
    hall.show();
    return application.exec();
}
