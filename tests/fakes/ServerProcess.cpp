/*
 * Runs a server program as a child process and learns its ports from the first line it prints on
 * stdout. The constructor blocks until that line or end of file arrives, and keeps the line only
 * if it starts as expected. The port getters then parse it on demand, and the destructor stops a
 * child that is still running before it closes the pipe.
 */
#include "tests/fakes/ServerProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace kiv::testing {

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int failed =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        // stop() and started() go by pid_, so a failed spawn must leave no other value in it.
        pid_ = -1;
        ::close(pipeFds[0]);
        return;
    }
    output_ = ::fdopen(pipeFds[0], "r");
    // fgets gives null at end of file, which needs every write end closed; that is why the parent
    // closed its own above.
    char line[512];
    if (std::fgets(line, sizeof line, output_) != nullptr) readyLine_ = line;
    if (!readyLine_.starts_with("kivserver ready")) readyLine_.clear();
}

ServerProcess::~ServerProcess() {
    stop();
    if (output_ != nullptr) std::fclose(output_);
}

std::uint16_t ServerProcess::port(const char* key) const {
    // The leading space keeps a key from matching inside a longer one. With " hall=7000" found at
    // 15, atoi starts at 15 + 1 + 5 = 21, the first digit.
    const std::size_t at = readyLine_.find(std::string(" ") + key);
    if (at == std::string::npos) return 0;
    return static_cast<std::uint16_t>(
        std::atoi(readyLine_.c_str() + at + 1 + std::string(key).size()));
}

std::array<std::uint16_t, 3> ServerProcess::roomPorts() const {
    std::array<std::uint16_t, 3> ports{};
    std::size_t at = readyLine_.find(" rooms=");
    if (at == std::string::npos) return ports;
    at += 7;
    for (std::uint16_t& port : ports) {
        port = static_cast<std::uint16_t>(std::atoi(readyLine_.c_str() + at));
        at = readyLine_.find(',', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return ports;
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, 0);
    // The id may be reused once the child is waited for, so a second stop() must not signal it.
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ServerProcess::demoRestartArguments(const std::string& home) const {
    const auto rooms = roomPorts();
    return {
        "--demo",
        "--home",
        home,
        "--hall-port",
        std::to_string(hallPort()),
        "--room-ports",
        std::to_string(rooms[0]) + "," + std::to_string(rooms[1]) + "," + std::to_string(rooms[2]),
        "--http-port",
        std::to_string(httpPort()),
        "--media-port",
        std::to_string(mediaPort()),
        "--admin-port",
        "0",
        "--password-iterations",
        "1000"};
}

}  // namespace kiv::testing
