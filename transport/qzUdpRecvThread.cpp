#include "transport/qzUdpRecvThread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "transport/qzUdpException.h"
#include "transport/texts.h"

namespace kiv {

TqzUDPRecvThread::TqzUDPRecvThread(int socketFd, const std::atomic<int>& waitTimeoutMs,
                                   Handlers handlers)
    : socketFd_(socketFd), waitTimeoutMs_(waitTimeoutMs), handlers_(std::move(handlers)) {
    // A read after a spurious wake-up must return at once instead of blocking the thread.
    const int flags = ::fcntl(socketFd_, F_GETFL);
    if (flags < 0 || ::fcntl(socketFd_, F_SETFL, flags | O_NONBLOCK) < 0) {
        throw TUDPException(transport_text::kSelectEventFailed, errno);
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw TUDPException(transport_text::kCreateEventFailed, errno);
}

TqzUDPRecvThread::~TqzUDPRecvThread() {
    stop();
    ::close(wakeFd_);
}

void TqzUDPRecvThread::start() {
    thread_ = std::thread([this] { run(); });
}

void TqzUDPRecvThread::stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    // A full counter already wakes the thread; nothing is lost if this write fails.
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

void TqzUDPRecvThread::run() {
    runningOn_ = std::this_thread::get_id();
    while (!stopping_) {
        pollfd fds[2] = {{socketFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, waitTimeoutMs_.load());
        if (stopping_ || fds[1].revents != 0) return;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;  // the wait itself is broken; spinning on it would help nobody
        }
        call(ready == 0 ? handlers_.timeout : handlers_.dataReady);
    }
}

void TqzUDPRecvThread::call(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ++handlerFailures_;
    }
}

}  // namespace kiv
