/*
 * Splits a descriptor's input into lines on a worker thread that waits on the input and an eventfd
 * together. Both callbacks run on that thread, so the owner must pass the lines on to its own.
 */
#include "bot/LineReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kiv::bot {

LineReader::LineReader(int fd, std::function<void(std::string)> onLine, std::function<void()> onEnd)
    : fd_(fd),
      stopFd_(::eventfd(0, EFD_CLOEXEC)),
      onLine_(std::move(onLine)),
      onEnd_(std::move(onEnd)) {
    if (stopFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
}

LineReader::~LineReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
}

void LineReader::run() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before the read, so a stop wins over waiting input and skips onEnd_.
        if (fds[1].revents) return;  // stopped: the owner no longer listens
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        emitLines(pending);
    }
    // Input that ends without a newline still yields its last line.
    if (!pending.empty()) onLine_(std::move(pending));
    onEnd_();
}

void LineReader::emitLines(std::string& pending) {
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::size_t length = end - start;
        if (length > 0 && pending[end - 1] == '\r') --length;
        onLine_(pending.substr(start, length));
    }
    // Keeps the unfinished rest for the next read: "a\r\nb" emits "a" and leaves "b".
    pending.erase(0, start);
}

}  // namespace kiv::bot
