/*
 * Writes one time-stamped line to standard error, under a lock shared by the callers.
 */
#include "server/ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kiv {

void logEvent(std::string_view line) {
    static std::mutex mutex;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The stamp is taken before the lock, so two threads' lines can land slightly out of time
    // order.
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "kivserver %s %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

}  // namespace kiv
