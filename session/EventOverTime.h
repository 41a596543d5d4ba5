#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/EventLoop.h"

namespace kiv {

// Requests whose answer the user waits for. The reliable layer gives up silently, so an entry
// still pending after 10 seconds is reported once with a text for the user, then dropped.
class TEventOverTime {
public:
    using TimeoutHandler = std::function<void(const std::string& text)>;

    explicit TEventOverTime(const EventLoop& loop) : loop_(loop) {}

    // A second add of the same code and key keeps the first registration time.
    void add(std::int32_t code, std::int32_t key);
    void remove(std::int32_t code, std::int32_t key);
    void clear() { entries_.clear(); }
    void setHandler(TimeoutHandler handler) { handler_ = std::move(handler); }

    // Reports and drops every entry that has waited 10000 ms or more; called from the owner's
    // periodic timer.
    void tick();

    std::size_t size() const { return entries_.size(); }

    // The user's text for an expired request.
    static std::string timeoutText(std::int32_t code, std::int32_t key);

private:
    struct Entry {
        std::int32_t code;
        std::int32_t key;
        Tick addedAt;
    };

    const EventLoop& loop_;
    std::vector<Entry> entries_;
    TimeoutHandler handler_;
};

}  // namespace kiv
