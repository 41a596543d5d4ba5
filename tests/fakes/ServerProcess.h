#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kiv::testing {

// The built kivserver in a process of its own, as an operator starts it: started with its
// options, waited for until it prints its ready line, and stopped with SIGTERM.
class ServerProcess {
public:
    // Starts `program` with `args`; ready() tells whether it said it serves.
    ServerProcess(const std::string& program, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool ready() const { return !readyLine_.empty(); }
    const std::string& readyLine() const { return readyLine_; }

    // The ports the ready line names ("hall=", "rooms=", "http="); 0 when absent.
    std::uint16_t hallPort() const { return port("hall="); }
    std::uint16_t httpPort() const { return port("http="); }
    std::uint16_t mediaPort() const { return port("media="); }
    std::array<std::uint16_t, 3> roomPorts() const;

    // The demo service again at `home` on the ports this one serves: a restart as clients see
    // it. The admin port is a free one.
    std::vector<std::string> demoRestartArguments(const std::string& home) const;

    // Sends SIGTERM and waits; the exit status, or -1 when it did not exit normally.
    int stop();

private:
    std::uint16_t port(const char* key) const;

    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string readyLine_;
};

}  // namespace kiv::testing
