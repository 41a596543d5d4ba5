/*
 * Runs a kivbot process and talks to it in lines of text: commands go to its input, and its
 * reports are gathered in seen_. Every wait repeats two steps under waitUntil(): take over the
 * lines that have come, then search all of seen_. Lines are never removed, so a report that came
 * before the wait began still satisfies it. Logging in has to precede entering a room, and the
 * split methods let a caller start several logins before waiting for any.
 */
#include "tests/app/e2e/DemoBot.h"

#include <algorithm>
#include <chrono>

#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/Patience.h"

namespace kiv::e2e {

DemoBot::DemoBot(const std::filesystem::path& home, std::uint16_t hallPort)
    : process_({KIVBOT_PATH, "--home", home.string(), "--hall",
                "127.0.0.1:" + std::to_string(hallPort)}) {}

bool DemoBot::logInAndEnter(std::int32_t memberId, std::int32_t roomId) {
    return startLogIn(memberId) && finishLogInAndEnter(memberId, roomId);
}

bool DemoBot::startLogIn(std::int32_t memberId) {
    return send("login " + std::to_string(memberId) + " demo1234");
}

bool DemoBot::finishLogInAndEnter(std::int32_t memberId, std::int32_t roomId) {
    const std::string room = std::to_string(roomId);
    // The order matters: the bot is told to enter only after its own login is reported, and the
    // first line from that room then shows it is inside. A step that fails ends the chain, and the
    // later commands are not sent.
    return waitForReport({R"("event":"loggedIn")", R"("id":)" + std::to_string(memberId)}) &&
           send("enter " + room) && waitForReport({R"("event":"rawLine")", R"("room":)" + room});
}

bool DemoBot::send(const std::string& command) {
    // A process that did not start makes every command fail here instead of being written to.
    return process_.started() && process_.send(command);
}

bool DemoBot::waitForReport(std::initializer_list<std::string_view> parts) {
    return waitForReport([&](const std::string& line) {
        // The parts may stand in any order, but they must all be in the same line: two lines with
        // half of them each do not count.
        return std::all_of(parts.begin(), parts.end(), [&](std::string_view part) {
            return line.find(part) != std::string::npos;
        });
    });
}

bool DemoBot::waitForReport(const std::function<bool(const std::string& line)>& test) {
    return waitUntil(
        [&] {
            // Read before the search, so a line that has just come counts in the same round.
            readWhatCame();
            return reported(test);
        },
        kPatienceMs);
}

bool DemoBot::reported(const std::function<bool(const std::string& line)>& test) const {
    return std::any_of(seen_.begin(), seen_.end(), test);
}

void DemoBot::readWhatCame() {
    // A wait of zero takes only the lines already there, so the user interface thread is not held
    // up.
    while (auto line = process_.readLine(std::chrono::milliseconds(0)))
        seen_.push_back(std::move(*line));
}

std::string DemoBot::transcript() const {
    std::string text;
    for (const std::string& line : seen_) text += line + "\n";
    return text;
}

}  // namespace kiv::e2e
