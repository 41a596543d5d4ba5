// Runs the built kivserver as an operator would and stops it with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/foundation/TempFolder.h"

extern char** environ;

namespace kiv {
namespace {

struct Child {
    pid_t pid = -1;
    FILE* output = nullptr;
};

Child spawnServer(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(KIVSERVER_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Child child;
    const int failed = posix_spawn(&child.pid, KIVSERVER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        return {};
    }
    child.output = ::fdopen(pipeFds[0], "r");
    return child;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(KivserverProcess, StartsWithDemoDataSaysItIsReadyAndStopsCleanlyOnSigterm) {
    TempFolder home;
    const Child child = spawnServer({"--demo", "--home", home.path().string(), "--hall-port", "0",
                                     "--room-ports", "0,0,0", "--http-port", "0",
                                     "--admin-port", "0"});
    ASSERT_GT(child.pid, 0);
    ASSERT_NE(child.output, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, child.output), nullptr);
    const std::string ready(line);
    EXPECT_EQ(ready.rfind("kivserver ready hall=", 0), 0u) << ready;
    EXPECT_NE(ready.find(" http="), std::string::npos) << ready;
    EXPECT_TRUE(std::filesystem::exists(home.path() / "kivserver.db"));

    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(exitStatusOf(child.pid), 0);
    std::fclose(child.output);
}

TEST(KivserverProcess, RefusesABadOptionWithoutServing) {
    const Child child = spawnServer({"--hall-port", "seventy"});
    ASSERT_GT(child.pid, 0);
    char line[256];
    EXPECT_EQ(std::fgets(line, sizeof line, child.output), nullptr);
    EXPECT_EQ(exitStatusOf(child.pid), 2);
    std::fclose(child.output);
}

}  // namespace
}  // namespace kiv
