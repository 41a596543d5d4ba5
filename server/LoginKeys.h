#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kiv {

// The login keys the hall hands out, by the session that holds each. A client quotes its key
// to the media server only as the first nine characters of its decimal form (the scrambled
// text is cut), so every key has exactly nine digits and no two live sessions share one.
class LoginKeys {
public:
    using Owner = std::uint64_t;
    // Uniform 32-bit draws; the default is the system's secure generator.
    using Draw = std::function<std::uint32_t()>;

    static constexpr std::int32_t kLowest = 100000000;
    static constexpr std::int32_t kHighest = 999999999;
    // What of the decimal form the media key text keeps.
    static constexpr std::size_t kQuotedDigits = 9;

    LoginKeys();
    explicit LoginKeys(Draw draw);

    // A key no live session holds, now held by `owner`.
    std::int32_t issue(Owner owner);
    void release(std::int32_t key);
    std::optional<Owner> owner(std::int32_t key) const;
    std::size_t size() const { return owners_.size(); }

    // The key a quoted text names: exactly its nine digits, the first not zero.
    static std::optional<std::int32_t> fromQuoted(std::string_view digits);
    // The login key a media registration's key text carries, unscrambled with the
    // deployment's key; nothing for text that is not one.
    static std::optional<std::int32_t> fromMediaKeyText(std::string_view keyText,
                                                        std::string_view scrambleKey);

private:
    Draw draw_;
    std::unordered_map<std::int32_t, Owner> owners_;
};

}  // namespace kiv
