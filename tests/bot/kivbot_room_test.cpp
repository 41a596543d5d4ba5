// Two built kivbots in a room of the built kivserver: what one does there reaches the other,
// or does not, as the room's rules say.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/bot/BotUnderTest.h"
#include "tests/fakes/DemoService.h"
#include "tests/fakes/PipedProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using testing::PipedProcess;

constexpr char kQuietRoom[] = "1006";      // no demo members, no chat rules
constexpr char kNewcomersRoom[] = "1005";  // guests may not chat publicly
constexpr char kPublicRefusal[] = "用户等级小于本房间公聊最低用户等级,请升级会员！";

using Bot = testing::BotUnderTest;
using testing::holds;

class KivbotsInARoom : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome_.path());
        ASSERT_TRUE(server_->ready()) << server_->readyLine();
        testing::deployClientFor(botHome_.path(), KIV_PROGRAM_FOLDER, *server_);
    }

    void TearDown() override {
        for (Bot* bot : {&first_, &second_}) {
            if (!bot->process) continue;
            bot->send("quit");
            bot->waitFor(R"({"event":"bye"})");
        }
        if (server_) {
            EXPECT_EQ(server_->stop(), 0);
        }
    }

    // `login` is a login or guest command. Returns once the room's first line is in, when
    // the bot may send room requests.
    void enter(Bot& bot, const std::string& login, const std::string& room) {
        bot.process = std::make_unique<PipedProcess>(
            std::vector<std::string>{KIVBOT_PATH, "--home", botHome_.path().string(), "--hall",
                                     "127.0.0.1:" + std::to_string(server_->hallPort())});
        ASSERT_TRUE(bot.process->started());
        bot.send(login);
        ASSERT_FALSE(bot.waitFor(R"("event":"loggedIn")").empty()) << bot.history();
        bot.send("enter " + room);
        ASSERT_FALSE(bot.waitFor(R"("event":"roomOpened")").empty()) << bot.history();
        ASSERT_FALSE(bot.waitFor(R"("event":"rawLine")").empty()) << bot.history();
    }

    // The bot's members event once its roster has taken in what the server sent before its
    // answer about `id`. The room handles one message per 30 ms tick, in arrival order, so the
    // list that follows the join answer is handled a tick after the room's first line; an
    // answer requested later comes after it.
    static std::string membersAfterInfoAbout(Bot& bot, const std::string& room, int id) {
        bot.send("info " + room + " " + std::to_string(id));
        if (bot.waitFor(R"("event":"memberInfo")").empty()) return {};
        bot.send("members " + room);
        return bot.waitFor(R"("event":"members")");
    }

    void enterBoth() {
        enter(first_, "login 10001 demo1234", kQuietRoom);
        enter(second_, "login 10002 demo1234", kQuietRoom);
        ASSERT_FALSE(first_.waitFor(R"("event":"enter")").empty()) << first_.history();
    }

    TempFolder serverHome_;
    TempFolder botHome_;
    std::unique_ptr<testing::ServerProcess> server_;
    Bot first_;
    Bot second_;
};

// The first bot learns of itself from the member list and of the second from its entry; the
// second learns of both from the list the server sends it with its join answer.
TEST_F(KivbotsInARoom, BothSeeBothAmongTheMembers) {
    enterBoth();
    const struct {
        Bot* bot;
        int other;
    } views[] = {{&first_, 10002}, {&second_, 10001}};
    for (const auto& view : views) {
        const std::string line = membersAfterInfoAbout(*view.bot, kQuietRoom, view.other);
        EXPECT_TRUE(holds(line, R"("room":1006)")) << view.bot->history();
        EXPECT_TRUE(holds(line, R"({"id":10001,"nickname":"小明","type":2})")) << line;
        EXPECT_TRUE(holds(line, R"({"id":10002,"nickname":"VIP小红","type":3})")) << line;
    }
}

TEST_F(KivbotsInARoom, AWhisperArrivesOnlyAtItsAddressee) {
    enterBoth();
    ASSERT_TRUE(holds(membersAfterInfoAbout(first_, kQuietRoom, 10002), R"("id":10002,)"));
    first_.send(std::string("whisper ") + kQuietRoom + " 10002 只告诉你");
    const std::string line = second_.waitFor(R"("event":"chat")");
    EXPECT_TRUE(holds(line, R"("pane":"private")")) << second_.history();
    EXPECT_TRUE(holds(line, R"("fromId":10001)")) << line;
    EXPECT_TRUE(holds(line, R"("from":"小明")")) << line;
    EXPECT_TRUE(holds(line, R"("toId":10002)")) << line;
    EXPECT_TRUE(holds(line, R"("whisper":1)")) << line;
    EXPECT_TRUE(holds(line, R"("text":"只告诉你")")) << line;

    // The server handles the second bot's line after the whisper, so anything the whisper
    // sent the first bot would have come before it.
    second_.send(std::string("say ") + kQuietRoom + " 收到");
    ASSERT_FALSE(first_.waitFor(R"("text":"收到")").empty()) << first_.history();
    EXPECT_FALSE(first_.sawAny("只告诉你")) << first_.history();
}

TEST_F(KivbotsInARoom, AFunPhraseAndADiceThrowReachBoth) {
    enterBoth();
    ASSERT_TRUE(holds(membersAfterInfoAbout(first_, kQuietRoom, 10002), R"("id":10002,)"));
    first_.send(std::string("phrase ") + kQuietRoom + " 10002 5");
    for (Bot* bot : {&first_, &second_}) {
        const std::string line = bot->waitFor(R"("event":"phrase")");
        EXPECT_TRUE(holds(line, R"("from":"小明","fromId":10001,"to":"VIP小红","toId":10002)"))
            << bot->history();
        EXPECT_TRUE(holds(line, R"("no":5)")) << line;
    }
    second_.send(std::string("dice ") + kQuietRoom);
    for (Bot* bot : {&first_, &second_}) {
        const std::string line = bot->waitFor(R"("event":"dice")");
        EXPECT_TRUE(holds(line, "VIP小红(10002)掷出骰子")) << bot->history();
        int first = 0;
        int second = 0;
        const std::size_t at = line.find(R"("first":)");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, R"("first":%d,"second":%d)", &first, &second), 2)
            << line;
        EXPECT_TRUE(first >= 1 && first <= 6) << line;
        EXPECT_TRUE(second >= 1 && second <= 6) << line;
    }
}

TEST_F(KivbotsInARoom, AGuestsPublicLineIsRefusedInTheMembersOnlyRoom) {
    enter(second_, "login 10002 demo1234", kNewcomersRoom);
    enter(first_, "guest", kNewcomersRoom);
    first_.send(std::string("say ") + kNewcomersRoom + " 游客想说话");
    EXPECT_FALSE(first_.waitFor(kPublicRefusal).empty()) << first_.history();

    // A whisper may pass there; it comes after the refused line, so that line would be in.
    ASSERT_TRUE(holds(membersAfterInfoAbout(first_, kNewcomersRoom, 10002), R"("id":10002,)"))
        << first_.history();
    first_.send(std::string("whisper ") + kNewcomersRoom + " 10002 悄悄问一句");
    const std::string whisper = second_.waitFor("悄悄问一句");
    EXPECT_TRUE(holds(whisper, R"("fromId":0)")) << second_.history();
    EXPECT_FALSE(second_.sawAny("游客想说话")) << second_.history();
}

TEST_F(KivbotsInARoom, InformationAndBookmarkAreAnswered) {
    enterBoth();
    first_.send(std::string("info ") + kQuietRoom + " 10002");
    const std::string info = first_.waitFor(R"("event":"memberInfo")");
    EXPECT_TRUE(holds(info, R"("id":10002,"nickname":"VIP小红","sex":1,"age":25)"))
        << first_.history();
    first_.send(std::string("bookmark ") + kQuietRoom);
    EXPECT_FALSE(first_.waitFor("收藏房间1006成功！").empty()) << first_.history();
}

TEST_F(KivbotsInARoom, TheOneWhoStaysHearsTheOtherLeave) {
    enterBoth();
    second_.send(std::string("leave ") + kQuietRoom);
    const std::string line = first_.waitFor(R"("event":"leave")");
    EXPECT_TRUE(holds(line, R"("id":10002)")) << first_.history();
    EXPECT_TRUE(holds(line, R"("nickname":"VIP小红")")) << line;
    first_.send(std::string("members ") + kQuietRoom);
    const std::string members = first_.waitFor(R"("event":"members")");
    EXPECT_FALSE(holds(members, R"("id":10002)")) << members;
}

}  // namespace
}  // namespace kiv
