#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/PipedProcess.h"

namespace kiv::e2e {

// A demo member played by kivbot. What it reports is read as it comes while the Qt event loop
// runs, so the client's windows go on working while a test waits for the bot.
class DemoBot {
public:
    // `home` holds the deployment files with the service's ports.
    DemoBot(const std::filesystem::path& home, std::uint16_t hallPort);

    // Logs in and enters `roomId`; true once the room's first line came in, after which the
    // room takes the bot's requests.
    bool logInAndEnter(std::int32_t memberId, std::int32_t roomId);
    // The same in two steps, so that several bots log in at once: the first only asks.
    bool startLogIn(std::int32_t memberId);
    bool finishLogInAndEnter(std::int32_t memberId, std::int32_t roomId);

    // One kivbot command line.
    bool send(const std::string& command);

    // Waits until one reported line holds every one of `parts`.
    bool waitForReport(std::initializer_list<std::string_view> parts);
    // Waits until one reported line passes `test`.
    bool waitForReport(const std::function<bool(const std::string& line)>& test);

    // Every line reported so far, for failure messages.
    std::string transcript() const;

private:
    bool reported(const std::function<bool(const std::string& line)>& test) const;
    void readWhatCame();

    testing::PipedProcess process_;
    std::vector<std::string> seen_;
};

}  // namespace kiv::e2e
