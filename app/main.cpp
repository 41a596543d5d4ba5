/*
 * Starts the client: it loads the configuration, the phrases and the skin, then opens the hall if
 * the command line carries credentials and the login dialog if not. The objects live in main until
 * the event loop ends, and later ones are built from earlier ones, so their order of declaration
 * matters. Without the phrase library the program ends with code 1.
 */
#include <QApplication>
#include <QMessageBox>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/ClientRooms.h"
#include "app/ClientStart.h"
#include "app/ProgramSetup.h"
#include "app/QtEventLoop.h"
#include "app/QtText.h"
#include "app/RoomLinkScheme.h"
#include "chat/PhraseLibrary.h"
#include "foundation/ProgramFolder.h"
#include "foundation/kivEncrypt.h"
#include "session/SetSkin.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"

namespace {

constexpr std::string_view kEnterRoomOption = "--enter-room=";

std::vector<std::string> arguments(int argc, char** argv) {
    // Leaves out argv[0], the program's name, and so needs argc to be at least 1.
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Takes "--enter-room=<id>" out of the arguments: the room to enter once the hall is up.
std::optional<std::int32_t> takeRoomToEnter(std::vector<std::string>& args) {
    std::optional<std::int32_t> roomId;
    std::erase_if(args, [&roomId](const std::string& arg) {
        if (!arg.starts_with(kEnterRoomOption)) return false;
        std::int32_t id = 0;
        const std::string_view digits = std::string_view(arg).substr(kEnterRoomOption.size());
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        // "--enter-room=12" gives 12. "12x", "0" or a number too large for 32 bits gives no room,
        // yet the argument is still removed. If the option comes twice, the last valid id counts.
        if (error == std::errc() && end == digits.data() + digits.size() && id > 0) roomId = id;
        return true;
    });
    return roomId;
}

// The library, or nothing after telling the user why the client cannot start.
std::unique_ptr<kiv::PhraseLibrary> loadPhrases(const std::filesystem::path& programFolder) {
    // Only runtime_error and its subclasses are reported here; other exceptions pass on to main.
    // The message box needs the QApplication to exist.
    try {
        return std::make_unique<kiv::PhraseLibrary>(programFolder);
    } catch (const std::runtime_error& error) {
        QMessageBox::critical(nullptr, kiv::fromUtf8(kiv::kProgramTitle),
                              QString::fromLocal8Bit(error.what()));
        return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kiv::RoomLinkScheme::registerScheme();
    QApplication application(argc, argv);
    application.setApplicationName(kiv::fromUtf8(kiv::kProgramTitle));
    kiv::setUpApplication(application);

    kiv::TkivChatCFG cfg(kiv::executableFolder());
    // Fun phrases travel as numbers: without the library the client cannot show them.
    const std::unique_ptr<kiv::PhraseLibrary> phrases = loadPhrases(cfg.programFolder());
    if (!phrases) return 1;
    const kiv::TEncrypt cipher(cfg.deploySettings().messageKey);
    kiv::TSetSkin skin(cfg.programFolder());
    application.setStyleSheet(kiv::fromUtf8(skin.gSkinData()));

    kiv::QtEventLoop loop;
    std::vector<std::string> args = arguments(argc, argv);
    const std::optional<std::int32_t> roomToEnter = takeRoomToEnter(args);
    const kiv::ClientRooms rooms(loop, cipher, cfg, &skin);
    kiv::RoomHost host = rooms.host();
    // The host gets a plain pointer; phrases keeps ownership and outlives start, being declared
    // earlier.
    host.phrases = phrases.get();
    // Between a failed login and the login dialog no window shows: the start says when to end.
    application.setQuitOnLastWindowClosed(false);
    kiv::ClientStart start(loop, cipher, cfg, std::move(host));
    // Queued, so that a finish signalled before exec() runs is handled once the loop is up; a
    // direct quit() at that point would have no effect.
    QObject::connect(&start, &kiv::ClientStart::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Set before the hall is shown, so the wish is in place when the hall page arrives.
    if (roomToEnter) start.enterRoomOnceReady(*roomToEnter);
    if (const auto credentials = cfg.readCommandLine(args)) {
        start.showHall(credentials->userId, credentials->passwordDigest);
    } else {
        start.showLogin();
    }
    return application.exec();
}
