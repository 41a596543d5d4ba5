/*
 * Turns the address of a clicked chat link into a kind and a value. The parser strips the "about:"
 * pieces, cuts out the bracketed target and splits it at its first colon. Reading the value as a
 * number is a separate, strict step, left to the caller.
 */
#include "chat/ClickedLink.h"

#include <charconv>

#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"

namespace kiv {

namespace {

constexpr std::string_view kOpening = "link[";
constexpr std::string_view kAboutPrefix = "about:";

std::string withoutAbout(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    std::size_t at = 0;
    while (at < address.size()) {
        if (address.substr(at, kAboutPrefix.size()) == kAboutPrefix) {
            at += kAboutPrefix.size();
            continue;
        }
        out += address[at++];
    }
    return out;
}

LinkKind kindOfPrefix(std::string_view prefix) {
    // The loop stops before the last table entry, so that one never matches and falls through to
    // Other. The index becomes the kind, so table and enum must keep the same order.
    for (std::size_t i = 0; i + 1 < kLinkPrefixes.size(); ++i) {
        if (kLinkPrefixes[i] == prefix) return static_cast<LinkKind>(i);
    }
    return LinkKind::Other;
}

}  // namespace

std::optional<std::int32_t> ClickedLink::memberId() const {
    std::int32_t id = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, id);
    // The whole value must be used up: "12a" stops at 'a' and is refused, as is a number too large
    // for 32 bits.
    if (value.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return id;
}

std::optional<ClickedLink> parseClickedLink(std::string_view address) {
    const std::string cleaned = withoutAbout(address);
    const std::size_t open = cleaned.find(kOpening);
    if (open == std::string::npos) return std::nullopt;
    const std::size_t start = open + kOpening.size();
    const std::size_t close = cleaned.find(']', start);
    if (close == std::string::npos || close == start) return std::nullopt;
    const std::string_view target = std::string_view(cleaned).substr(start, close - start);
    ClickedLink link;
    const std::size_t colon = target.find(':');
    // Without a colon the click still counts as a link, of kind Other with an empty value; the
    // target's text is dropped.
    if (colon == std::string_view::npos) return link;
    link.kind = kindOfPrefix(trimBlanks(target.substr(0, colon + 1)));
    // Only the first colon splits, so "x:a:b" gives the value "a:b".
    link.value = std::string(trimBlanks(target.substr(colon + 1)));
    return link;
}

}  // namespace kiv
