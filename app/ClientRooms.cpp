/*
 * Turns the program's configuration into plain settings for the hall and one RoomHost for the room
 * windows. The constructor loads the catalogues and the sound object first, because the host takes
 * raw pointers and sound endpoints from them. The host's callbacks hold the event loop, the cipher
 * and the configuration by reference, so those three must outlive the host and the copies made of
 * it.
 */
#include "app/ClientRooms.h"

#include <filesystem>
#include <span>

#include "app/RoomAudio.h"
#include "chat/Emotion.h"
#include "foundation/TextUtils.h"
#include "foundation/kivEncrypt.h"
#include "gifts/Gift.h"
#include "media/TkivAVSend.h"
#include "room/ServerRoomLink.h"
#include "session/kivChatCFG.h"

namespace kiv {
namespace {

// The capture devices the system lists; any one of them counts.
bool hasVideoCaptureDevice() {
    // With the error code given, a /dev that cannot be opened yields an empty loop instead of an
    // exception, and the answer is false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        if (entry.path().filename().string().starts_with("video")) return true;
    }
    return false;
}

// The gift catalogue of the program folder; an empty one without its file.
std::unique_ptr<TGift> loadGifts(const std::filesystem::path& programFolder) {
    const std::filesystem::path file = programFolder / TGift::kFileName;
    // A missing file still yields a catalogue object, which keeps RoomHost::gift from being null.
    if (!std::filesystem::exists(file))
        return std::make_unique<TGift>(std::span<const std::uint8_t>{});
    return std::make_unique<TGift>(file);
}

// The emoticon catalogue; none without its file.
std::unique_ptr<TEmotion> loadEmotion(const std::string& folder) {
    // The name is joined by plain concatenation, so `folder` must end in a separator, as "Face/"
    // does.
    if (!std::filesystem::exists(folder + std::string(TEmotion::kFileName))) return nullptr;
    return std::make_unique<TEmotion>(folder);
}

}  // namespace

HallSettings hallSettingsOf(const TkivChatCFG& cfg) {
    HallSettings settings;
    settings.hallServers = cfg.hallServers();
    settings.portHall = cfg.portHall();
    settings.roomPorts = {cfg.portRoom1(), cfg.portRoom2(), cfg.portRoom3()};
    settings.hallUrlId = cfg.hallUrlId();
    settings.applicationTitle = cfg.applicationTitle();
    settings.hasVideoDevice = hasVideoCaptureDevice();
    settings.silenceMs = cfg.silenceMs();
    return settings;
}

ClientRooms::ClientRooms(EventLoop& loop, const TEncrypt& cipher, const TkivChatCFG& cfg,
                         TSetSkin* skin)
    : gifts_(loadGifts(cfg.programFolder())),
      audio_(std::make_unique<RoomAudio>(
          AudioDeviceSettings::load(cfg.programFolder() / "Config.ini"))) {
    // The slash is added by hand because "Face/" is appended to this string directly.
    const std::string pathRes = (cfg.programFolder() / "Picture").string() + "/";
    emotion_ = loadEmotion(pathRes + "Face/");
    // The host points into this object's own figures and catalogues, so a copy of it must not be
    // used after this object is gone. The emoticon catalogue has to be loaded by now, since its
    // pointer is taken here once. The login key is different: it is asked of the configuration at
    // each call.
    host_ = RoomHost{
        .loop = &loop,
        .makeLink = [&loop, &cipher] { return std::make_unique<ServerRoomLink>(loop, cipher); },
        .settings = {.roomPorts = {cfg.portRoom1(), cfg.portRoom2(), cfg.portRoom3()},
                     .clientId = cfg.clientId(),
                     .adapterAddress = adapterAddress(),
                     .silenceMs = cfg.silenceMs()},
        .figures = &figures_,
        .rosterSetup = {.levelFormat = {}, .fileExists = {}, .programFolder = cfg.programFolder()},
        .pathRes = pathRes,
        .gift = gifts_.get(),
        .emotion = emotion_.get(),
        .fliter = {},
        .rechargeAddress = cfg.webAddresses().rechargestr,
        .passwordDigest = {},
        .phrases = nullptr,
        .skin = skin,
        .roomPageUrl = cfg.webAddresses().roomPageUrl,
        .micMedia = {.scrambleKey = cfg.deploySettings().scrambleKey,
                     .loginKey = [&cfg] { return cfg.loginKey(); },
                     .sources = audio_->sources()},
        .makePublisher =
            [&loop, key = cfg.deploySettings().scrambleKey, inputs = audio_->inputs()] {
                return std::make_unique<TkivAVSend>(loop, key, inputs);
            }};
}

// Defined here because deleting the unique_ptr members needs the complete TGift, TEmotion and
// RoomAudio types.
ClientRooms::~ClientRooms() = default;

}  // namespace kiv
