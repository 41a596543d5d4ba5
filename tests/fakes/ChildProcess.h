/*
 * Spawns a program with two pipes in place of its standard input and output, then trades whole
 * lines with it. Text goes out through `send`, and incoming bytes collect in `pending_` until
 * `readLine` can cut a line from them; `waitFor` is a loop over `readLine`. `stop` and
 * `exitStatus` reap the child and set `waited_`, which tells the destructor whether it still has a
 * process to kill. Check `started` before using the rest.
 */
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kiv::testing {

inline constexpr auto kPatience = std::chrono::seconds(20);

// A child process with its standard input and output on pipes, for tests that drive a built
// program line by line. Each wait gives up after `kPatience`.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not keep the parent's ends: holding the write end of its own input, it
        // would never see end of input.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        // The parent then closes the child's ends, since an open write end here would keep
        // `readLine` from ever seeing end of output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ChildProcess() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        // A reaped pid may already belong to another process, so it is not signalled again.
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // `ASSERT_EQ` returns from `send` alone; the calling test carries on, marked as failed.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next whole line, or nothing at end of output or when none came in time.
    std::optional<std::string> readLine() {
        // The deadline is set once, so fragments of a line do not extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (true) {
            // With "a\nb\nc" pending, two calls return "a" and "b" without reading; "c" stays
            // until its line end arrives.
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
            // A last piece without a line end stays in `pending_` and is not returned.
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

    // Blocks without a time limit until the child ends. An exit with code 3 gives 3, death by a
    // signal gives -1.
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

}  // namespace kiv::testing
