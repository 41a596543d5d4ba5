#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

namespace kiv {

// A first-in first-out queue for a consumer that may fall behind. Each entry says whether it
// may be shed; once the queue holds more than its limit, the oldest entry that may be shed
// goes. Entries that may not be shed are always kept, so with them alone the queue can grow
// past the limit.
//
// The two kinds wait in queues of their own, stamped with their arrival number, and pop()
// takes whichever front arrived first: shedding is then a pop from the front of one queue,
// never a search through the other.
template <typename T>
class SheddingQueue {
public:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    explicit SheddingQueue(std::size_t limit = kUnlimited) : limit_(limit) {}

    // Appends `value`; what had to be shed to keep within the limit, if anything: the oldest
    // sheddable entry, which is `value` itself when it is the only one.
    std::optional<T> push(T value, bool sheddable) {
        (sheddable ? sheddable_ : kept_).push_back({nextArrival_++, std::move(value)});
        if (size() <= limit_ || sheddable_.empty()) return std::nullopt;
        T shed = std::move(sheddable_.front().value);
        sheddable_.pop_front();
        return shed;
    }

    // The oldest entry, if any.
    std::optional<T> pop() {
        if (kept_.empty() && sheddable_.empty()) return std::nullopt;
        std::deque<Slot>& from =
            sheddable_.empty() ||
                    (!kept_.empty() && kept_.front().arrival < sheddable_.front().arrival)
                ? kept_
                : sheddable_;
        T next = std::move(from.front().value);
        from.pop_front();
        return next;
    }

    std::size_t size() const { return kept_.size() + sheddable_.size(); }
    bool empty() const { return size() == 0; }
    std::size_t limit() const { return limit_; }
    void clear() {
        kept_.clear();
        sheddable_.clear();
    }

private:
    struct Slot {
        std::uint64_t arrival;
        T value;
    };

    std::size_t limit_;
    std::uint64_t nextArrival_ = 0;
    std::deque<Slot> kept_;
    std::deque<Slot> sheddable_;
};

}  // namespace kiv
