#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/RoomLinkScheme.h"
#include "app/Login.h"
#include "app/QtEventLoop.h"
#include "app/QtText.h"
#include "app/kivRoomHall.h"
#include "chat/Emotion.h"
#include "foundation/TextUtils.h"
#include "foundation/kivEncrypt.h"
#include "gifts/Gift.h"
#include "room/UdpRoomLink.h"
#include "session/OwnUserRecord.h"
#include "session/ProgramFolder.h"
#include "session/SetSkin.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"

namespace {

// The capture devices the system lists; any one of them counts.
bool hasVideoCaptureDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        if (entry.path().filename().string().starts_with("video")) return true;
    }
    return false;
}

kiv::HallSettings hallSettings(const kiv::TkivChatCFG& cfg) {
    kiv::HallSettings settings;
    settings.hallServers = cfg.hallServers();
    settings.portHall = cfg.portHall();
    settings.roomPorts = {cfg.portRoom1(), cfg.portRoom2(), cfg.portRoom3()};
    settings.hallUrlId = cfg.hallUrlId();
    settings.applicationTitle = cfg.applicationTitle();
    settings.hasVideoDevice = hasVideoCaptureDevice();
    return settings;
}

// The gift catalogue of the program folder; none without its file.
std::unique_ptr<kiv::TGift> loadGifts(const std::filesystem::path& programFolder) {
    const std::filesystem::path file = programFolder / kiv::TGift::kFileName;
    if (!std::filesystem::exists(file)) return std::make_unique<kiv::TGift>(std::span<const std::uint8_t>{});
    return std::make_unique<kiv::TGift>(file);
}

// The emoticon catalogue; codes stay text without its file.
std::unique_ptr<kiv::TEmotion> loadEmotion(const std::string& folder) {
    if (!std::filesystem::exists(folder + std::string(kiv::TEmotion::kFileName))) return nullptr;
    return std::make_unique<kiv::TEmotion>(folder);
}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::RoomLinkScheme::registerScheme();
    QApplication application(argc, argv);
    application.setApplicationName(kiv::fromUtf8(kiv::kProgramTitle));

    kiv::TkivChatCFG cfg(kiv::executableFolder());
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
    kiv::TfrmRoomHall hall(loop, link, cfg, user, hallSettings(cfg));
    const std::unique_ptr<kiv::TGift> gifts = loadGifts(cfg.programFolder());
    const std::string pathRes = (cfg.programFolder() / "Picture").string() + "/";
    const std::unique_ptr<kiv::TEmotion> emotion = loadEmotion(pathRes + "Face/");
    kiv::AccountFigures figures;
    hall.setRoomHost(kiv::RoomHost{
        .loop = &loop,
        .makeLink = [&loop, &cipher] { return std::make_unique<kiv::UdpRoomLink>(loop, cipher); },
        .settings = {.roomPorts = {cfg.portRoom1(), cfg.portRoom2(), cfg.portRoom3()},
                     .clientId = cfg.clientId(),
                     .adapterAddress = kiv::adapterAddress()},
        .figures = &figures,
        .rosterSetup = {.levelFormat = {}, .fileExists = {}, .programFolder = cfg.programFolder()},
        .pathRes = pathRes,
        .gift = gifts.get(),
        .emotion = emotion.get(),
        .fliter = cfg.wordFilter(),
        .rechargeAddress = cfg.webAddresses().rechargestr,
        .passwordDigest = user.passwordDigest});
    hall.show();
    return application.exec();
}
