// Runs the built kivserver as an operator would and stops it with SIGTERM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/ServerProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

TEST(KivserverProcess, StartsWithDemoDataSaysItIsReadyAndStopsCleanlyOnSigterm) {
    TempFolder home;
    // Port 0 everywhere lets the system choose, so the test does not collide with other servers on
    // the machine; the checks below see that real ports are reported. 1000 is the lowest password
    // work the options accept and keeps the start short.
    testing::ServerProcess server(KIVSERVER_PATH,
                                  {"--demo", "--home", home.path().string(), "--hall-port", "0",
                                   "--room-ports", "0,0,0", "--http-port", "0", "--admin-port", "0",
                                   "--media-port", "0", "--password-iterations", "1000"});
    ASSERT_TRUE(server.ready()) << server.readyLine();
    EXPECT_NE(server.hallPort(), 0);
    EXPECT_NE(server.httpPort(), 0);
    EXPECT_NE(server.mediaPort(), 0);
    for (const std::uint16_t port : server.roomPorts()) EXPECT_NE(port, 0);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "kivserver.db"));

    // The value is the exit status, and 0 means the stop was orderly.
    EXPECT_EQ(server.stop(), 0);
}

// A second server on the same datagram ports would take requests meant for the first.
TEST(KivserverProcess, ExitsWithAnErrorWhenItsHallPortIsTaken) {
    TempFolder firstHome, secondHome;
    const std::vector<std::string> elsewhere{"--room-ports",          "0,0,0", "--http-port",  "0",
                                             "--admin-port",          "0",     "--media-port", "0",
                                             "--password-iterations", "1000"};
    // Only the hall port differs between the two servers' port options, and each has its own home,
    // so the second can fail on nothing but that port.
    auto options = [&](const TempFolder& home, const std::string& hallPort) {
        std::vector<std::string> args{"--demo", "--home", home.path().string(), "--hall-port",
                                      hallPort};
        args.insert(args.end(), elsewhere.begin(), elsewhere.end());
        return args;
    };
    testing::ServerProcess first(KIVSERVER_PATH, options(firstHome, "0"));
    ASSERT_TRUE(first.ready()) << first.readyLine();

    testing::ServerProcess second(KIVSERVER_PATH,
                                  options(secondHome, std::to_string(first.hallPort())));
    // Tells a server that ran and gave up from one that could not be launched at all.
    ASSERT_TRUE(second.started());
    EXPECT_FALSE(second.ready()) << second.readyLine();
    // A taken port ends in status 1. The first server is stopped afterwards and must still exit
    // with 0, undisturbed by the second.
    EXPECT_EQ(second.stop(), 1);
    EXPECT_EQ(first.stop(), 0);
}

TEST(KivserverProcess, RefusesABadOptionWithoutServing) {
    testing::ServerProcess server(KIVSERVER_PATH, {"--hall-port", "seventy"});
    ASSERT_TRUE(server.started());
    EXPECT_FALSE(server.ready());
    // A bad option has its own status, 2, apart from the 1 of a failed start.
    EXPECT_EQ(server.stop(), 2);
}

}  // namespace
}  // namespace kiv
