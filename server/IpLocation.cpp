/*
 * Names the kind of network an IPv4 address belongs to by testing it against a short table of
 * ranges, where the first match wins.
 */
#include "server/IpLocation.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

#include "server/texts.h"

namespace kiv {
namespace {

struct Range {
    std::uint32_t network;
    int prefixBits;
    std::string_view name;
};

constexpr std::array<Range, 5> kNamedRanges = {{
    {0x7F000000, 8, kLocationLoopback},
    {0x0A000000, 8, kLocationPrivate},
    {0xAC100000, 12, kLocationPrivate},
    {0xC0A80000, 16, kLocationPrivate},
    {0xA9FE0000, 16, kLocationPrivate},  // link-local: a machine on the same segment
}};

bool contains(const Range& range, std::uint32_t address) {
    // prefixBits must be 1 to 32, as a shift by 32 is undefined. With 12 bits, 0xAC140101 is
    // masked to 0xAC100000 and matches that range.
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefixBits);
    return (address & mask) == range.network;
}

}  // namespace

std::string ipLocation(std::string_view dottedAddress) {
    constexpr std::size_t kLongestDotted = 15;
    in_addr parsed{};
    // Copies at most 16 characters, however long the input; inet_pton needs the terminating zero.
    const std::string text(dottedAddress.substr(0, kLongestDotted + 1));
    if (dottedAddress.size() > kLongestDotted || inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return std::string(kLocationUnknown);
    const std::uint32_t address = ntohl(parsed.s_addr);
    for (const Range& range : kNamedRanges)
        if (contains(range, address)) return std::string(range.name);
    return std::string(kLocationUnknown);
}

}  // namespace kiv
