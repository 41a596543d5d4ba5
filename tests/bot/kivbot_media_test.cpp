// Two built kivbots on the built kivserver's mics: one takes public mic 1 and publishes the
// test pattern and a tone, the other watches him through the media server.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "tests/bot/BotUnderTest.h"
#include "tests/fakes/DemoService.h"
#include "tests/fakes/PipedProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using testing::PipedProcess;

constexpr char kRoom[] = "1006";  // no demo members on its mics

using Bot = testing::BotUnderTest;

// Reads the whole number after the quoted name, so "mic":1 gives 1. An absent field, or the empty
// line of a wait that ran out, gives -1, which fails a comparison with an expected id. The quotes
// keep a search for id from matching fromId.
int numberField(const std::string& line, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\"" + name + "\":(-?[0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

class KivbotsOnTheMics : public ::testing::Test {
protected:
    // The server has to be ready first, since the clients' folder is set up from it. A fatal
    // failure here skips the test body, yet TearDown still runs.
    void SetUp() override {
        server_ = testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome_.path());
        ASSERT_TRUE(server_->ready()) << server_->readyLine();
        testing::deployClientFor(botHome_.path(), KIV_PROGRAM_FOLDER, *server_);
    }

    void TearDown() override {
        // The bots are told to quit before the server stops. A test starts only the bots it needs;
        // one without a process is passed over.
        for (Bot* bot : {&publisher_, &watcher_, &third_}) {
            if (!bot->process) continue;
            bot->send("quit");
            bot->waitFor(R"({"event":"bye"})");
        }
        if (server_) {
            EXPECT_EQ(server_->stop(), 0);
        }
    }

    // Starts the bot, logs in and opens the room, waiting for each answer before the next command.
    // It returns at the room's first raw line, so callers can send room commands at once.
    void enter(Bot& bot, const std::string& login, const std::string& room = kRoom) {
        bot.process = std::make_unique<PipedProcess>(
            std::vector<std::string>{KIVBOT_PATH, "--home", botHome_.path().string(), "--hall",
                                     "127.0.0.1:" + std::to_string(server_->hallPort())});
        ASSERT_TRUE(bot.process->started());
        bot.send(login);
        ASSERT_FALSE(bot.waitFor(R"("event":"loggedIn")").empty()) << bot.history();
        bot.send("enter " + room);
        ASSERT_FALSE(bot.waitFor(R"("event":"rawLine")").empty()) << bot.history();
    }

    // Members are destroyed in reverse order: the bots, then the server, then the two folders, so
    // the folders outlast the processes that work in them.
    TempFolder serverHome_;
    TempFolder botHome_;
    std::unique_ptr<testing::ServerProcess> server_;
    Bot publisher_;
    Bot watcher_;
    Bot third_;
};

TEST_F(KivbotsOnTheMics, AWatcherDecodesThePublishersPatternAndHearsHisTone) {
    enter(publisher_, "login 10001 demo1234");
    enter(watcher_, "login 10002 demo1234");
    const std::string audioOut = (botHome_.path() / "heard.wav").string();

    publisher_.send(std::string("publish ") + kRoom + " --video testpattern --audio tone");
    publisher_.send(std::string("mic ") + kRoom + " 1");
    ASSERT_FALSE(publisher_.waitFor(R"("event":"publishing")").empty()) << publisher_.history();
    const std::string taken = watcher_.waitFor(R"("event":"micTaken")");
    EXPECT_EQ(numberField(taken, "mic"), 1) << taken;
    EXPECT_EQ(numberField(taken, "id"), 10001) << taken;

    watcher_.send(std::string("watch ") + kRoom + " 10001 --audio-out " + audioOut);
    ASSERT_FALSE(watcher_.waitFor(R"("event":"watching")").empty()) << watcher_.history();
    // The first seconds may fall before the stream arrives.
    bool decoded = false;
    // Frames and sound must both show in one report: frames 12 with audioLevel 0 asks for the next
    // one, up to eight. A report that never comes ends the test at once.
    for (int report = 0; report < 8 && !decoded; ++report) {
        const std::string line = watcher_.waitFor(R"("event":"media")");
        ASSERT_FALSE(line.empty()) << watcher_.history();
        decoded = numberField(line, "frames") > 0 && numberField(line, "audioLevel") > 0;
    }
    EXPECT_TRUE(decoded) << watcher_.history();

    // Off the mic: the watcher sees the mic freed and stops watching.
    publisher_.send(std::string("unmic ") + kRoom);
    ASSERT_FALSE(publisher_.waitFor(R"("event":"publishStopped")").empty()) << publisher_.history();
    // waitFor reads onward and does not go back to lines it passed, so this order is part of the
    // test: unwatched has to reach the watcher before micFreed.
    EXPECT_FALSE(watcher_.waitFor(R"("event":"unwatched")").empty()) << watcher_.history();
    const std::string freed = watcher_.waitFor(R"("event":"micFreed")");
    EXPECT_EQ(numberField(freed, "mic"), 1) << watcher_.history();

    // What the watcher heard went into the file.
    const PcmSound heard = readWav(audioOut);
    // An int, as a sample of -32768 has the magnitude 32768, one more than a signed 16-bit value
    // holds. The bound of 1000 keeps silence or faint noise from passing.
    int loudest = 0;
    for (const std::int16_t sample : heard.samples) loudest = std::max(loudest, std::abs(sample));
    EXPECT_GT(loudest, 1000);
}

// Two public mics with timed turns: the third member to ask is queued, and takes the mic the
// first one leaves.
TEST_F(KivbotsOnTheMics, TheQueueFollowsTheMics) {
    const std::string room = "1002";
    enter(publisher_, "login 10001 demo1234", room);
    enter(watcher_, "login 10002 demo1234", room);
    enter(third_, "login 10003 demo1234", room);
    // Each grant is awaited before the next request, so both mics are held by the time the third
    // member asks.
    for (Bot* bot : {&publisher_, &watcher_}) {
        bot->send("mic " + room + " 1");
        ASSERT_FALSE(bot->waitFor(R"("event":"sendGranted")").empty()) << bot->history();
    }
    third_.send("mic " + room + " 1");
    const std::string queued = watcher_.waitFor(R"("event":"micQueue")");
    EXPECT_NE(queued.find(R"("queue":[10003])"), std::string::npos) << watcher_.history();

    publisher_.send("unmic " + room);
    ASSERT_FALSE(third_.waitFor(R"("event":"sendGranted")").empty()) << third_.history();
    // Searched by id, which passes over micTaken lines about the other two; the event name is then
    // checked on the line found.
    const std::string taken = watcher_.waitFor(R"("id":10003,"nickname")");
    EXPECT_NE(taken.find(R"("event":"micTaken")"), std::string::npos) << watcher_.history();
    EXPECT_TRUE(watcher_.sawOrWaitsFor(R"("event":"micQueue","room":1002,"queue":[])"))
        << watcher_.history();
}

// The owner puts a member on and takes him off; the site manager is above the owner's level,
// and a member without the right is refused by his own room before anything goes out.
TEST_F(KivbotsOnTheMics, AManagerPutsOnAndForcesOffByRightsAndLevel) {
    // 10001 is the member without the right, 10003 the owner and 10004 the site manager; the
    // fixture's names for the bots say nothing of these roles.
    enter(publisher_, "login 10001 demo1234");
    enter(watcher_, "login 10003 demo1234");
    enter(third_, "login 10004 demo1234");
    const std::string room = kRoom;

    watcher_.send("puton " + room + " 10001");
    EXPECT_FALSE(publisher_.waitFor(R"("event":"sendGranted")").empty()) << publisher_.history();
    const std::string taken = watcher_.waitFor(R"("event":"micTaken")");
    EXPECT_EQ(numberField(taken, "id"), 10001) << watcher_.history();

    publisher_.send("forceoff " + room + " 10003");
    EXPECT_FALSE(publisher_.waitFor("您的权限不够！").empty()) << publisher_.history();

    third_.send("mic " + room + " 1");
    ASSERT_FALSE(third_.waitFor(R"("event":"sendGranted")").empty()) << third_.history();
    watcher_.send("forceoff " + room + " 10004");
    EXPECT_FALSE(watcher_.waitFor("只能操作比自己等级低的用户").empty()) << watcher_.history();

    watcher_.send("forceoff " + room + " 10001");
    EXPECT_TRUE(watcher_.sawOrWaitsFor(R"("event":"micFreed","room":1006,"mic":1,"id":10001)"))
        << watcher_.history();
    EXPECT_TRUE(watcher_.sawOrWaitsFor("成功抱用户下麦")) << watcher_.history();
    // The site manager kept his mic.
    for (const std::string& line : watcher_.seen) {
        // Both conditions are needed, as the release of 10001 is a rightful micFreed. That release
        // was asked for last and has been seen by now, so an earlier one of 10004 should be in the
        // history too.
        EXPECT_FALSE(line.find(R"("event":"micFreed")") != std::string::npos &&
                     numberField(line, "id") == 10004)
            << line;
    }
}

TEST_F(KivbotsOnTheMics, WatchingAMemberOffTheMicsIsRefused) {
    enter(watcher_, "login 10002 demo1234");
    // 10001 never logs in during this test, so he holds no mic. The error's words are checked
    // below, as the event name alone would not tell which refusal it was.
    watcher_.send(std::string("watch ") + kRoom + " 10001");
    const std::string line = watcher_.waitFor(R"("event":"error")");
    EXPECT_NE(line.find("holds no public mic"), std::string::npos) << watcher_.history();
}

}  // namespace
}  // namespace kiv
