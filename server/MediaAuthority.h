#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

// What the media server asks of the rest of the service about a registration, on the loop
// thread: whose login key the text quotes, and whether that user may do what he asks.
struct MediaDecision {
    enum class Kind {
        NoKey,    // no live session holds the key, or not at this address: no answer at all
        Refused,  // a known session that may not: the refusal
        Allowed,
    };
    Kind kind = Kind::NoKey;
    std::int32_t userId = 0;  // the key's user, when known
};

class MediaAuthority {
public:
    virtual ~MediaAuthority() = default;
    // 3000: may the key's user publish?
    virtual MediaDecision publisher(std::string_view keyText, std::uint32_t address) = 0;
    // 1501: may the key's user watch the member?
    virtual MediaDecision watcher(std::string_view keyText, std::uint32_t address,
                                  std::int32_t memberId) = 0;
};

}  // namespace kiv
