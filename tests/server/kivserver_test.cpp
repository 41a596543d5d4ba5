// Runs the built kivserver as an operator would and stops it with SIGTERM.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/ServerProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

TEST(KivserverProcess, StartsWithDemoDataSaysItIsReadyAndStopsCleanlyOnSigterm) {
    TempFolder home;
    testing::ServerProcess server(KIVSERVER_PATH, {"--demo", "--home", home.path().string(),
                                                   "--hall-port", "0", "--room-ports", "0,0,0",
                                                   "--http-port", "0", "--admin-port", "0"});
    ASSERT_TRUE(server.ready()) << server.readyLine();
    EXPECT_NE(server.hallPort(), 0);
    EXPECT_NE(server.httpPort(), 0);
    for (const std::uint16_t port : server.roomPorts()) EXPECT_NE(port, 0);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "kivserver.db"));

    EXPECT_EQ(server.stop(), 0);
}

TEST(KivserverProcess, RefusesABadOptionWithoutServing) {
    testing::ServerProcess server(KIVSERVER_PATH, {"--hall-port", "seventy"});
    ASSERT_TRUE(server.started());
    EXPECT_FALSE(server.ready());
    EXPECT_EQ(server.stop(), 2);
}

}  // namespace
}  // namespace kiv
