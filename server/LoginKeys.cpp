/*
 * Hands out random nine-digit login keys and remembers the owner of each until it is released.
 * issue draws until a number maps to an unheld key. The static parsers turn text into a key
 * without consulting the map, so a parsed key may belong to nobody.
 */
#include "server/LoginKeys.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "foundation/TextUtils.h"

namespace kiv {
namespace {

std::uint32_t secureDraw() {
    std::uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        throw std::runtime_error("no random bytes");
    return value;
}

}  // namespace

LoginKeys::LoginKeys() : LoginKeys(secureDraw) {}

LoginKeys::LoginKeys(Draw draw) : draw_(std::move(draw)) {}

std::int32_t LoginKeys::issue(Owner owner) {
    constexpr std::uint32_t kSpan = static_cast<std::uint32_t>(kHighest - kLowest) + 1;
    // Draws above the last whole multiple of the span would favour the low keys.
    constexpr std::uint32_t kFairLimit = UINT32_MAX - UINT32_MAX % kSpan;
    for (;;) {
        const std::uint32_t value = draw_();
        // With a span of 900000000 the limit is 3600000000: a draw of 3599999999 gives key
        // 999999999, while 3600000000 is drawn again.
        if (value >= kFairLimit) continue;
        const auto key = static_cast<std::int32_t>(kLowest + value % kSpan);
        // try_emplace leaves a held key's owner untouched and reports false, so a clash only costs
        // another draw.
        if (owners_.try_emplace(key, owner).second) return key;
    }
}

void LoginKeys::release(std::int32_t key) {
    owners_.erase(key);
}

std::optional<LoginKeys::Owner> LoginKeys::owner(std::int32_t key) const {
    const auto found = owners_.find(key);
    if (found == owners_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::int32_t> LoginKeys::fromQuoted(std::string_view digits) {
    // The length test comes first because front() needs a non-empty view; nine digits also keep
    // the result below INT32_MAX.
    if (digits.size() != kQuotedDigits || digits.front() == '0') return std::nullopt;
    std::int32_t key = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        key = key * 10 + (c - '0');
    }
    return key;
}

std::optional<std::int32_t> LoginKeys::fromMediaKeyText(std::string_view keyText,
                                                        std::string_view scrambleKey) {
    const auto digits = unscrambleHex(keyText, scrambleKey);
    if (!digits) return std::nullopt;
    return fromQuoted(*digits);
}

}  // namespace kiv
