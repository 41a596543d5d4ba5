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
    const std::string id = std::to_string(memberId);
    const std::string room = std::to_string(roomId);
    return send("login " + id + " demo1234") &&
           waitForReport({R"("event":"loggedIn")", R"("id":)" + id}) && send("enter " + room) &&
           waitForReport({R"("event":"rawLine")", R"("room":)" + room});
}

bool DemoBot::send(const std::string& command) {
    return process_.started() && process_.send(command);
}

bool DemoBot::waitForReport(std::initializer_list<std::string_view> parts) {
    return waitUntil(
        [&] {
            readWhatCame();
            return reported(parts);
        },
        kPatienceMs);
}

bool DemoBot::reported(std::initializer_list<std::string_view> parts) const {
    return std::any_of(seen_.begin(), seen_.end(), [&](const std::string& line) {
        return std::all_of(parts.begin(), parts.end(), [&](std::string_view part) {
            return line.find(part) != std::string::npos;
        });
    });
}

void DemoBot::readWhatCame() {
    while (auto line = process_.readLine(std::chrono::milliseconds(0)))
        seen_.push_back(std::move(*line));
}

std::string DemoBot::transcript() const {
    std::string text;
    for (const std::string& line : seen_) text += line + "\n";
    return text;
}

}  // namespace kiv::e2e
