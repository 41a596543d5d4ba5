// Runs the built kivserver with its demo data and drives the built kivbot against it, as a
// script would: login, room entry, quit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/TempFolder.h"

extern char** environ;

namespace kiv {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// A child process with its standard input and output on pipes.
class Process {
public:
    explicit Process(const std::vector<std::string>& argv) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Process() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next whole line, or nothing at end of output or when none came in time.
    std::optional<std::string> readLine() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (true) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Reads lines until one holds `text`; every line read is kept in `seen`.
    bool waitFor(const std::string& text, std::vector<std::string>& seen) {
        while (const auto line = readLine()) {
            seen.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    int stop(int signal) {
        ::kill(pid_, signal);
        return exitStatus();
    }

    int exitStatus() {
        int status = 0;
        waited_ = true;
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool waited_ = false;
    std::string pending_;
};

struct ServerPorts {
    int hall = 0;
    int rooms[3] = {};
};

std::optional<ServerPorts> readyPorts(const std::string& line) {
    ServerPorts ports;
    if (std::sscanf(line.c_str(), "kivserver ready hall=%d rooms=%d,%d,%d", &ports.hall,
                    &ports.rooms[0], &ports.rooms[1], &ports.rooms[2]) != 4) {
        return std::nullopt;
    }
    return ports;
}

void copyDeployment(const std::filesystem::path& to) {
    const std::filesystem::path from(KIV_PROGRAM_FOLDER);
    for (const char* name : {"Config.ini", "Deploy.ini", "UserLevel.ini", "kivoo_C.key"}) {
        std::filesystem::copy_file(from / name, to / name);
    }
}

// Config.ini with the server's ports in place of the shipped ones.
void pointConfigAt(const std::filesystem::path& folder, const ServerPorts& ports) {
    std::ifstream in(folder / "Config.ini");
    std::ostringstream out;
    const std::vector<std::pair<std::string, int>> keys = {{"PortHall=", ports.hall},
                                                           {"PortRoom1=", ports.rooms[0]},
                                                           {"PortRoom2=", ports.rooms[1]},
                                                           {"PortRoom3=", ports.rooms[2]}};
    for (std::string line; std::getline(in, line);) {
        for (const auto& [key, port] : keys) {
            if (line.rfind(key, 0) == 0) line = key + std::to_string(port);
        }
        out << line << '\n';
    }
    in.close();
    std::ofstream(folder / "Config.ini") << out.str();
}

TEST(KivbotWithServer, LogsInEntersADemoRoomAndQuits) {
    TempFolder serverHome;
    copyDeployment(serverHome.path());
    Process server({KIVSERVER_PATH, "--demo", "--home", serverHome.path().string(), "--hall-port",
                    "0", "--room-ports", "0,0,0", "--http-port", "0", "--admin-port", "0"});
    ASSERT_TRUE(server.started());
    const auto ready = server.readLine();
    ASSERT_TRUE(ready);
    const auto ports = readyPorts(*ready);
    ASSERT_TRUE(ports) << *ready;

    TempFolder botHome;
    copyDeployment(botHome.path());
    pointConfigAt(botHome.path(), *ports);
    Process bot({KIVBOT_PATH, "--home", botHome.path().string(), "--hall",
                 "127.0.0.1:" + std::to_string(ports->hall)});
    ASSERT_TRUE(bot.started());
    std::vector<std::string> seen;
    ASSERT_TRUE(bot.waitFor(R"("event":"ready")", seen));

    bot.send("login 10001 demo1234");
    ASSERT_TRUE(bot.waitFor(R"("event":"loggedIn")", seen)) << ::testing::PrintToString(seen);
    EXPECT_NE(seen.back().find(R"("id":10001,"nickname":"小明")"), std::string::npos)
        << seen.back();

    bot.send("enter 1001");
    ASSERT_TRUE(bot.waitFor(R"("event":"roomOpened")", seen)) << ::testing::PrintToString(seen);
    EXPECT_NE(seen.back().find(R"("room":1001,"name":"欢乐大厅")"), std::string::npos)
        << seen.back();

    bot.send("rooms");
    ASSERT_TRUE(bot.waitFor(R"("event":"rooms")", seen));
    EXPECT_NE(seen.back().find(R"([{"room":1001,"name":"欢乐大厅"}])"), std::string::npos)
        << seen.back();

    bot.send("quit");
    ASSERT_TRUE(bot.waitFor(R"({"event":"bye"})", seen));
    EXPECT_EQ(bot.exitStatus(), 0);
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

// Two bots in one demo room: the one inside hears of the other entering, speaking and leaving.
TEST(KivbotWithServer, TwoBotsMeetChatAndPartInARoom) {
    TempFolder serverHome;
    copyDeployment(serverHome.path());
    Process server({KIVSERVER_PATH, "--demo", "--home", serverHome.path().string(), "--hall-port",
                    "0", "--room-ports", "0,0,0", "--http-port", "0", "--admin-port", "0"});
    ASSERT_TRUE(server.started());
    const auto ready = server.readLine();
    ASSERT_TRUE(ready);
    const auto ports = readyPorts(*ready);
    ASSERT_TRUE(ports) << *ready;
    TempFolder botHome;
    copyDeployment(botHome.path());
    pointConfigAt(botHome.path(), *ports);
    const auto startBot = [&] {
        return std::make_unique<Process>(std::vector<std::string>{
            KIVBOT_PATH, "--home", botHome.path().string(), "--hall",
            "127.0.0.1:" + std::to_string(ports->hall)});
    };
    constexpr char kRoom[] = "1006";

    auto first = startBot();
    auto second = startBot();
    std::vector<std::string> firstSeen, secondSeen;
    first->send("login 10001 demo1234");
    ASSERT_TRUE(first->waitFor(R"("event":"loggedIn")", firstSeen)) << ::testing::PrintToString(firstSeen);
    first->send(std::string("enter ") + kRoom);
    ASSERT_TRUE(first->waitFor(R"("event":"roomOpened")", firstSeen)) << ::testing::PrintToString(firstSeen);
    second->send("login 10002 demo1234");
    ASSERT_TRUE(second->waitFor(R"("event":"loggedIn")", secondSeen)) << ::testing::PrintToString(secondSeen);
    second->send(std::string("enter ") + kRoom);
    ASSERT_TRUE(second->waitFor(R"("event":"roomOpened")", secondSeen)) << ::testing::PrintToString(secondSeen);

    ASSERT_TRUE(first->waitFor(R"("event":"enter")", firstSeen)) << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("id":10002)"), std::string::npos) << firstSeen.back();

    // The room's welcome line shows once the join answer is in; requests before it carry no
    // session and the server does not hear them.
    ASSERT_TRUE(second->waitFor(R"("event":"rawLine")", secondSeen)) << ::testing::PrintToString(secondSeen);
    second->send(std::string("say ") + kRoom + " 晚上好，大家");
    ASSERT_TRUE(first->waitFor(R"("event":"chat")", firstSeen)) << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("fromId":10002)"), std::string::npos) << firstSeen.back();
    EXPECT_NE(firstSeen.back().find("晚上好，大家"), std::string::npos) << firstSeen.back();
    second->send("quit");
    ASSERT_TRUE(second->waitFor(R"({"event":"bye"})", secondSeen));
    EXPECT_EQ(second->exitStatus(), 0);
    ASSERT_TRUE(first->waitFor(R"("event":"leave")", firstSeen)) << ::testing::PrintToString(firstSeen);
    EXPECT_NE(firstSeen.back().find(R"("id":10002)"), std::string::npos) << firstSeen.back();

    first->send("quit");
    ASSERT_TRUE(first->waitFor(R"({"event":"bye"})", firstSeen));
    EXPECT_EQ(first->exitStatus(), 0);
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kiv
