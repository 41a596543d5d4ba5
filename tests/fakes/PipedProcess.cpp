/*
 * Runs a child process over two pipes and reports failure through return values. `readLine` cuts
 * lines from `pending_` and refills it from the child's output; `waitFor` repeats that under one
 * overall deadline. Once `exitStatus` has reaped the child, `waited_` keeps `stop`, a second
 * `exitStatus` and the destructor from touching the pid again.
 */
#include "tests/fakes/PipedProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace kiv::testing {

PipedProcess::PipedProcess(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    // Returning early leaves `pid_` at -1, so `started` is false.
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child drops the parent's ends, so that closing `input_` here reaches it as end of input.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // A size below 2 means `argv` was empty and only the terminator is present. `args[0]` is used
    // as a path; `posix_spawn` does not search PATH.
    if (args.size() < 2 ||
        ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
        // A failed spawn leaves the pid unspecified, so it is reset.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

PipedProcess::~PipedProcess() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool PipedProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    return input_ >= 0 &&
           ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> PipedProcess::readLine(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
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
        // A negative timeout would make `poll` wait for ever, so it is clamped to 0, which still
        // picks up output that has already arrived.
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        // Zero is end of output; an unfinished last line stays in `pending_`.
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool PipedProcess::waitFor(const std::string& text, std::vector<std::string>& seen,
                           std::chrono::milliseconds patience) {
    // Unlike a fresh patience per line, this bounds the whole search: after 15 of 20 seconds, the
    // next line has 5 left. Whole lines already pending are still examined once time is up.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto line = readLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return false;
        seen.push_back(*line);
        if (line->find(text) != std::string::npos) return true;
    }
}

int PipedProcess::stop(int signal) {
    if (pid_ <= 0 || waited_) return -1;
    ::kill(pid_, signal);
    return exitStatus();
}

int PipedProcess::exitStatus() {
    if (pid_ <= 0 || waited_) return -1;
    int status = 0;
    // Set before the wait, so the child is waited for once at most, whatever the result.
    waited_ = true;
    if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kiv::testing
