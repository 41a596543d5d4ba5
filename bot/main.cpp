// kivbot: a headless client on the same core as kivRoom, driven by one command per line on
// standard input and reporting one JSON object per line on standard output.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "bot/BotClient.h"
#include "bot/BotHelp.h"
#include "bot/BotOptions.h"
#include "bot/JsonLine.h"
#include "bot/LineReader.h"
#include "foundation/PollEventLoop.h"
#include "foundation/ProgramFolder.h"
#include "foundation/TextUtils.h"
#include "session/kivChatCFG.h"

namespace {

using namespace kiv;
using namespace kiv::bot;

void emit(const JsonLine& line) {
    // Flushed per line, so a program reading through a pipe gets each event at once.
    std::cout << line.str() << '\n' << std::flush;
}

struct HallServer {
    std::uint32_t address;
    std::uint16_t port;
};

std::vector<HallServer> hallServers(const BotOptions& options, const TkivChatCFG& config) {
    if (options.hall) {
        // A hall given in the options replaces the configured list; its port falls back to the
        // configured one.
        return {
            {nameToAddress(options.hall->host), options.hall->port.value_or(config.portHall())}};
    }
    std::vector<HallServer> servers;
    for (const std::uint32_t address : config.hallServers())
        servers.push_back({address, config.portHall()});
    return servers;
}

std::string serversJson(const std::vector<HallServer>& servers) {
    std::string json = "[";
    for (const HallServer& server : servers) {
        // More than the opening bracket means an entry is already there, so commas fall between
        // entries only.
        if (json.size() > 1) json += ',';
        json += JsonLine::quoted(addressToText(server.address) + ":" + std::to_string(server.port));
    }
    return json + "]";
}

HallSettings hallSettings(const std::vector<HallServer>& servers, const TkivChatCFG& config) {
    HallSettings settings;
    for (const HallServer& server : servers) settings.hallServers.push_back(server.address);
    // One port serves the whole list. The first server's is enough, since hallServers() gives
    // either a single server or the configured port for each.
    settings.portHall = servers.empty() ? config.portHall() : servers.front().port;
    settings.roomPorts = {config.portRoom1(), config.portRoom2(), config.portRoom3()};
    settings.hallUrlId = config.hallUrlId();
    settings.applicationTitle = config.applicationTitle();
    settings.silenceMs = config.silenceMs();
    return settings;
}

int run(const BotOptions& options) {
    const std::filesystem::path home = options.home.value_or(executableFolder());
    const TkivChatCFG config(home);
    PollEventLoop loop;
    for (const std::string& problem : config.deployProblems()) {
        emit(JsonLine("warning").field("message", problem));
    }
    const std::vector<HallServer> servers = hallServers(options, config);
    emit(JsonLine("ready")
             .field("home", home.string())
             .rawField("hallServers", serversJson(servers)));

    // Declared before the reader, so it is destroyed after it: the reader's destructor joins its
    // thread first, and no callback can then reach a dead client or loop.
    BotClient commands(loop, config, hallSettings(servers, config), emit, [&loop] { loop.quit(); });
    LineReader input(
        STDIN_FILENO,
        [&](std::string line) { loop.post([&commands, line] { commands.handle(line); }); },
        [&] { loop.post([&commands] { commands.handle("quit"); }); });
    loop.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        const BotOptions options = parseBotOptions(args);
        if (options.help) {
            std::cout << botHelpText();
            return 0;
        }
        return run(options);
    } catch (const std::invalid_argument& e) {
        // This handler has to stand before the general one, because std::invalid_argument derives
        // from std::exception. Bad arguments end with the usage text and status 2, other failures
        // with status 1.
        std::cerr << e.what() << '\n' << kBotUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kivbot: " << e.what() << '\n';
        return 1;
    }
}
