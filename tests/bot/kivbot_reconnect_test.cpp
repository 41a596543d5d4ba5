// Built kivbots in a room of the built kivserver when the way to the server breaks: the server
// stops and comes back on the same ports and home, or a relay drops everything for a while.
// The first bot plays the client (the same hall and room logic as the windowed client); the
// others watch what the room shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/bot/BotUnderTest.h"
#include "tests/fakes/DemoService.h"
#include "tests/fakes/LossyRelay.h"
#include "tests/fakes/PipedProcess.h"
#include "tests/fakes/ServerProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using testing::PipedProcess;

constexpr char kQuietRoom[] = "1006";  // no demo members, no chat rules
// Short, so that the tests' wall time stays small: the programs take it from Config.ini.
constexpr int kSilenceMs = 3000;

using Bot = testing::BotUnderTest;
using testing::holds;

void addSilenceSetting(const std::filesystem::path& home) {
    std::ofstream(home / "Config.ini", std::ios::app)
        << "\n[Connection]\nSilenceMs=" << kSilenceMs << "\n";
}

class KivbotsReconnect : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome_.path());
        ASSERT_TRUE(server_->ready()) << server_->readyLine();
        testing::deployClientFor(botHome_.path(), KIV_PROGRAM_FOLDER, *server_);
        addSilenceSetting(botHome_.path());
    }

    void TearDown() override {
        for (Bot* bot : {&client_, &second_, &third_}) {
            if (!bot->process) continue;
            bot->send("quit");
            bot->waitFor(R"({"event":"bye"})", 5s);
        }
        if (server_) server_->stop();
    }

    void enter(Bot& bot, const std::filesystem::path& home, const std::string& login) {
        bot.process = std::make_unique<PipedProcess>(
            std::vector<std::string>{KIVBOT_PATH, "--home", home.string(), "--hall",
                                     "127.0.0.1:" + std::to_string(server_->hallPort())});
        ASSERT_TRUE(bot.process->started());
        bot.send(login);
        ASSERT_FALSE(bot.waitFor(R"("event":"loggedIn")").empty()) << bot.history();
        bot.send(std::string("enter ") + kQuietRoom);
        ASSERT_FALSE(bot.waitFor(R"("event":"roomOpened")").empty()) << bot.history();
        ASSERT_FALSE(bot.waitFor(R"("event":"rawLine")").empty()) << bot.history();
    }

    void enterAll(const std::filesystem::path& clientHome) {
        enter(client_, clientHome, "login 10001 demo1234");
        enter(second_, botHome_.path(), "login 10002 demo1234");
        enter(third_, botHome_.path(), "login 10003 demo1234");
        // Each has seen the ones after it come in.
        ASSERT_FALSE(client_.waitFor(R"("id":10003)").empty()) << client_.history();
        ASSERT_FALSE(second_.waitFor(R"("id":10003)").empty()) << second_.history();
    }

    // The client's line after the way back reaches both others.
    void lineGetsThrough(const std::string& text) {
        client_.send(std::string("say ") + kQuietRoom + " " + text);
        for (Bot* other : {&second_, &third_}) {
            const std::string line = other->waitFor(R"("text":")" + text + "\"");
            EXPECT_TRUE(holds(line, R"("fromId":10001)")) << other->history();
        }
    }

    TempFolder serverHome_;
    TempFolder botHome_;
    std::unique_ptr<testing::ServerProcess> server_;
    Bot client_;
    Bot second_;
    Bot third_;
};

TEST_F(KivbotsReconnect, AfterTheServerRestartsOnItsPortsTheClientIsBackInTheRoomWithTheOthers) {
    enterAll(botHome_.path());
    const std::vector<std::string> args =
        server_->demoRestartArguments(serverHome_.path().string());
    ASSERT_EQ(server_->stop(), 0);
    server_ = std::make_unique<testing::ServerProcess>(KIVSERVER_PATH, args);
    ASSERT_TRUE(server_->ready()) << server_->readyLine();

    const auto lost = std::chrono::steady_clock::now();
    EXPECT_FALSE(client_.waitFor(R"({"event":"interrupted","room":1006})").empty())
        << client_.history();
    EXPECT_FALSE(client_.waitFor(R"({"event":"reconnected","room":1006})").empty())
        << client_.history();
    // The silence, then the first waits of the back-off: well within a few seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - lost, 15s);
    for (Bot* other : {&second_, &third_}) {
        EXPECT_FALSE(other->waitFor(R"({"event":"reconnected","room":1006})").empty())
            << other->history();
    }
    EXPECT_TRUE(holds(client_.history(), R"({"event":"interrupted"})")) << "the hall's link too";
    EXPECT_EQ(client_.count(R"("event":"roomOpened")"), 1U) << "the same room, not a new one";

    // The others come back in any order, before or after the client: ask until all are in.
    std::string members;
    const char* ids[] = {R"("id":10001)", R"("id":10002)", R"("id":10003)"};
    const auto allIn = [&] {
        return std::ranges::all_of(ids, [&](const char* id) { return holds(members, id); });
    };
    for (int ask = 0; ask < 50 && !allIn(); ++ask) {
        if (ask > 0) client_.waitFor("no such line", 200ms);
        client_.send(std::string("members ") + kQuietRoom);
        members = client_.waitFor(R"("event":"members")");
    }
    EXPECT_TRUE(allIn()) << members;
    lineGetsThrough("又回来了");
}

// The restarted server knows no mics: a bot taking turns asks again once it is back in.
TEST_F(KivbotsReconnect, ABotTakingTurnsIsBackOnTheMicAfterTheServerRestarts) {
    enter(client_, botHome_.path(), "login 10001 demo1234");
    client_.send(std::string("turns ") + kQuietRoom + " 0");
    ASSERT_FALSE(client_.waitFor(R"("event":"micTaken")").empty()) << client_.history();
    const std::vector<std::string> args =
        server_->demoRestartArguments(serverHome_.path().string());
    ASSERT_EQ(server_->stop(), 0);
    server_ = std::make_unique<testing::ServerProcess>(KIVSERVER_PATH, args);
    ASSERT_TRUE(server_->ready()) << server_->readyLine();

    ASSERT_FALSE(client_.waitFor(R"({"event":"reconnected","room":1006})").empty())
        << client_.history();
    EXPECT_FALSE(client_.waitFor(R"("event":"micTaken")").empty()) << client_.history();
}

TEST_F(KivbotsReconnect, ALinkCutForTwentySecondsComesBackWithoutTheOthersSeeingTheClientLeave) {
    // The client reaches the room ports through relays, the hall directly.
    const auto rooms = server_->roomPorts();
    std::vector<std::unique_ptr<testing::LossyRelay>> relays;
    for (const std::uint16_t port : rooms)
        relays.push_back(std::make_unique<testing::LossyRelay>(port, testing::LossProfile{}, 1));
    TempFolder clientHome;
    testing::deployClientFor(clientHome.path(), KIV_PROGRAM_FOLDER, *server_);
    {
        std::ifstream in(clientHome.path() / "Config.ini");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (int line = 0; line < 3; ++line) {
            const std::string key = "PortRoom" + std::to_string(line + 1) + "=";
            const auto at = text.find(key);
            ASSERT_NE(at, std::string::npos);
            const auto end = text.find_first_of("\r\n", at);
            text.replace(at, end - at, key + std::to_string(relays[line]->port()));
        }
        std::ofstream(clientHome.path() / "Config.ini", std::ios::trunc) << text;
    }
    addSilenceSetting(clientHome.path());
    enterAll(clientHome.path());
    const std::size_t entriesSeen = second_.count(R"("event":"enter")");

    const auto cut = std::chrono::steady_clock::now();
    for (const auto& relay : relays) relay->setBlackout(true);
    EXPECT_FALSE(client_.waitFor(R"({"event":"interrupted","room":1006})").empty())
        << client_.history();
    client_.send(std::string("say ") + kQuietRoom + " 断线时说的");
    // Twenty seconds without a datagram either way, then the way heals.
    client_.waitFor("no such line", std::chrono::duration_cast<std::chrono::milliseconds>(
                                        20s - (std::chrono::steady_clock::now() - cut)));
    for (const auto& relay : relays) relay->setBlackout(false);
    EXPECT_FALSE(client_.waitFor(R"({"event":"reconnected","room":1006})", 40s).empty())
        << client_.history();
    EXPECT_FALSE(holds(client_.history(), R"({"event":"interrupted"})"))
        << "the hall kept its link";

    // The line held while cut off went out once, after the way back.
    for (Bot* other : {&second_, &third_}) {
        EXPECT_FALSE(other->waitFor(R"("text":"断线时说的")").empty()) << other->history();
    }
    lineGetsThrough("一直都在");
    for (Bot* other : {&second_, &third_}) {
        EXPECT_EQ(other->count(R"("event":"leave")"), 0U) << other->history();
        EXPECT_EQ(other->count(R"("text":"断线时说的")"), 1U) << other->history();
    }
    EXPECT_EQ(second_.count(R"("event":"enter")"), entriesSeen) << second_.history();
}

}  // namespace
}  // namespace kiv
