// Runs the built kivserver with its demo data and drives the built kivbot against it, as a
// script would: login, room entry, quit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/DemoService.h"
#include "tests/fakes/PipedProcess.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using Process = testing::PipedProcess;

// The steps run strictly in turn: each command goes out only after the event of the one before it
// has been seen. The checks on seen.back() rely on waitFor stopping with the matching line as the
// last entry of `seen`.
TEST(KivbotWithServer, LogsInEntersADemoRoomAndQuits) {
    TempFolder serverHome;
    const auto server =
        testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome.path());
    // hallPort() is read only past this point, because the port goes onto the bot's command line
    // and must belong to a server that is already up.
    ASSERT_TRUE(server->ready()) << server->readyLine();
    TempFolder botHome;
    // The bot's folder is filled before the process starts, since the same folder is handed to it
    // as --home.
    testing::deployClientFor(botHome.path(), KIV_PROGRAM_FOLDER, *server);
    Process bot({KIVBOT_PATH, "--home", botHome.path().string(), "--hall",
                 "127.0.0.1:" + std::to_string(server->hallPort())});
    ASSERT_TRUE(bot.started());
    std::vector<std::string> seen;
    ASSERT_TRUE(bot.waitFor(R"("event":"ready")", seen));

    ASSERT_TRUE(bot.send("login 10001 demo1234"));
    ASSERT_TRUE(bot.waitFor(R"("event":"loggedIn")", seen)) << ::testing::PrintToString(seen);
    // R"( and )" only delimit the text, so the inner quotes belong to the JSON. The pattern also
    // fixes the field order: the nickname must follow directly after the id.
    EXPECT_NE(seen.back().find(R"("id":10001,"nickname":"小明")"), std::string::npos)
        << seen.back();

    ASSERT_TRUE(bot.send("enter 1001"));
    ASSERT_TRUE(bot.waitFor(R"("event":"roomOpened")", seen)) << ::testing::PrintToString(seen);
    EXPECT_NE(seen.back().find(R"("room":1001,"name":"欢乐大厅")"), std::string::npos)
        << seen.back();

    ASSERT_TRUE(bot.send("rooms"));
    ASSERT_TRUE(bot.waitFor(R"("event":"rooms")", seen));
    // The square brackets are part of the pattern, so the list must hold the entered room and no
    // other.
    EXPECT_NE(seen.back().find(R"([{"room":1001,"name":"欢乐大厅"}])"), std::string::npos)
        << seen.back();

    ASSERT_TRUE(bot.send("quit"));
    ASSERT_TRUE(bot.waitFor(R"({"event":"bye"})", seen));
    EXPECT_EQ(bot.exitStatus(), 0);
    EXPECT_EQ(server->stop(), 0);
}

// Two bots in one demo room: the one inside hears of the other entering, speaking and leaving.
TEST(KivbotWithServer, TwoBotsMeetChatAndPartInARoom) {
    TempFolder serverHome;
    const auto server =
        testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome.path());
    ASSERT_TRUE(server->ready()) << server->readyLine();
    TempFolder botHome;
    testing::deployClientFor(botHome.path(), KIV_PROGRAM_FOLDER, *server);
    // Both bots share one home folder and one server, so this may run only after the folder has
    // been filled and the server is ready.
    const auto startBot = [&] {
        return std::make_unique<Process>(
            std::vector<std::string>{KIVBOT_PATH, "--home", botHome.path().string(), "--hall",
                                     "127.0.0.1:" + std::to_string(server->hallPort())});
    };
    constexpr char kRoom[] = "1006";

    auto first = startBot();
    auto second = startBot();
    // One record per bot, because the checks on back() must see the last line of that bot and not
    // of the other.
    std::vector<std::string> firstSeen, secondSeen;
    ASSERT_TRUE(first->send("login 10001 demo1234"));
    ASSERT_TRUE(first->waitFor(R"("event":"loggedIn")", firstSeen))
        << ::testing::PrintToString(firstSeen);
    ASSERT_TRUE(first->send(std::string("enter ") + kRoom));
    // The first bot is confirmed inside before the second even logs in. Otherwise the second could
    // enter before anyone was there to hear of it.
    ASSERT_TRUE(first->waitFor(R"("event":"roomOpened")", firstSeen))
        << ::testing::PrintToString(firstSeen);
    ASSERT_TRUE(second->send("login 10002 demo1234"));
    ASSERT_TRUE(second->waitFor(R"("event":"loggedIn")", secondSeen))
        << ::testing::PrintToString(secondSeen);
    ASSERT_TRUE(second->send(std::string("enter ") + kRoom));
    ASSERT_TRUE(second->waitFor(R"("event":"roomOpened")", secondSeen))
        << ::testing::PrintToString(secondSeen);

    ASSERT_TRUE(first->waitFor(R"("event":"enter")", firstSeen))
        << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("id":10002)"), std::string::npos) << firstSeen.back();

    // The room's welcome line shows once the join answer is in; requests before it carry no
    // session and the server does not hear them.
    ASSERT_TRUE(second->waitFor(R"("event":"rawLine")", secondSeen))
        << ::testing::PrintToString(secondSeen);
    ASSERT_TRUE(second->send(std::string("say ") + kRoom + " 晚上好，大家"));
    ASSERT_TRUE(first->waitFor(R"("event":"chat")", firstSeen))
        << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("fromId":10002)"), std::string::npos) << firstSeen.back();
    EXPECT_NE(firstSeen.back().find("晚上好，大家"), std::string::npos) << firstSeen.back();
    // No command to leave the room is sent first, so the leave event awaited below has to follow
    // from the quit alone.
    ASSERT_TRUE(second->send("quit"));
    ASSERT_TRUE(second->waitFor(R"({"event":"bye"})", secondSeen));
    EXPECT_EQ(second->exitStatus(), 0);
    ASSERT_TRUE(first->waitFor(R"("event":"leave")", firstSeen))
        << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("id":10002)"), std::string::npos) << firstSeen.back();

    ASSERT_TRUE(first->send("quit"));
    ASSERT_TRUE(first->waitFor(R"({"event":"bye"})", firstSeen));
    EXPECT_EQ(first->exitStatus(), 0);
    EXPECT_EQ(server->stop(), 0);
}

}  // namespace
}  // namespace kiv
