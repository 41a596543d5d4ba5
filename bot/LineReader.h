#pragma once

#include <functional>
#include <string>
#include <thread>

namespace kiv::bot {

// Reads lines from a file descriptor on a thread of its own and hands each one (without its
// line end) to `onLine`; `onEnd` runs once at end of input. Stopping wakes the thread through
// an eventfd, so it never stays blocked in a read.
class LineReader {
public:
    LineReader(int fd, std::function<void(std::string)> onLine, std::function<void()> onEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

private:
    void run();
    void emitLines(std::string& pending);

    int fd_;
    int stopFd_;
    std::function<void(std::string)> onLine_;
    std::function<void()> onEnd_;
    std::thread thread_;
};

}  // namespace kiv::bot
