#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing {

// A child process with its standard input and output on pipes, driven a line at a time; one
// that still runs when this goes is killed.
class PipedProcess {
public:
    static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

    explicit PipedProcess(const std::vector<std::string>& argv);
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Writes `line` and a line end; false when the child no longer reads.
    bool send(const std::string& line);

    // The next whole line, or nothing at end of output or when none came within `patience`.
    std::optional<std::string> readLine(std::chrono::milliseconds patience = kPatience);

    // Reads lines until one holds `text`; every line read is kept in `seen`.
    bool waitFor(const std::string& text, std::vector<std::string>& seen,
                 std::chrono::milliseconds patience = kPatience);

    // Sends `signal` and waits; the exit status, or -1 when it did not exit normally.
    int stop(int signal);
    int exitStatus();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool waited_ = false;
    std::string pending_;
};

}  // namespace kiv::testing
