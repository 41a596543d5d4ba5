/*
 * Small conversions between raw values and text: tag and line break removal, addresses, colours,
 * cutting by GBK length and a keyed hexadecimal scramble. The cutting and scrambling functions
 * that take UTF-8 first convert it to GBK, because their limits and key positions count GBK bytes.
 * The functions share no state apart from a random generator kept per thread. Lookups and parsers
 * report bad input through an empty result or 0, while a scramble key of the wrong length throws.
 */
#include "foundation/TextUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "foundation/Gbk.h"
#include "foundation/texts.h"

namespace kiv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kLowerHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Only the pair "\r\n" ends a line; text without one comes back whole.
std::string firstLine(std::string text) {
    const size_t end = text.find(kCrLf);
    if (end != std::string::npos) text.resize(end);
    return text;
}

// Deleting the leading pair cannot create a new pair before the deletion point (it held
// neither bracket), so one forward pass gives the same result as searching again from the
// start after every deletion.
std::string removeTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('<', pos);
        const size_t close = text.find('>', pos);
        // A '>' ahead of the next '<' ends the removal for good: "a>b<c>" comes back unchanged,
        // while "a<b>c" gives "ac".
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
}

// Swaps the red and blue bytes of a 24-bit colour; the top byte is not part of a colour.
std::uint32_t swapRedBlue(std::uint32_t colour) {
    // For example, 0x00112233 becomes 0x00332211.
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// The whole GBK lead range: stopping at the GB2312 range (above 0x9F) would split the
// characters whose lead byte lies in 0x81..0x9F.
bool isGbkLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

bool isBlank(std::string_view text) {
    // Control characters count as blank, and so does empty text. Without the cast, GBK bytes from
    // 0x80 up would be negative where char is signed and pass as blank too.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void appendHexByte(std::string& out, std::uint8_t b, const char* digits) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must make sure that pos + 1 is inside the text; unscrambleHex does so by refusing odd
// lengths.
std::optional<std::uint8_t> hexByteAt(std::string_view hex, size_t pos) {
    const int high = hexValue(hex[pos]);
    const int low = hexValue(hex[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

void checkScrambleKey(std::string_view key) {
    if (key.size() != kScrambleKeyLength) {
        throw std::invalid_argument("the scramble key must be 13 characters long");
    }
}

std::uint8_t keyByte(std::string_view key, size_t index) {
    return static_cast<std::uint8_t>(key[index % kScrambleKeyLength]);
}

std::uint8_t defaultRandomByte() {
    // One generator per thread, seeded on its first use, needs no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint8_t>(std::uniform_int_distribution<unsigned>(0, 255)(generator));
}

}  // namespace

std::string stripAngleBrackets(std::string_view text) {
    std::string out(text);
    // Only the brackets go and what they enclose stays: "<b>hi" gives "bhi", where removeTags
    // gives "hi".
    std::erase_if(out, [](char c) { return c == '<' || c == '>'; });
    return firstLine(std::move(out));
}

std::string stripTagsKeepFirstLine(std::string_view text) {
    // Tags go before the cut, so a line break inside a tag does not end the line: "a<x\r\ny>b"
    // gives "ab".
    return firstLine(removeTags(text));
}

std::string stripTagsJoinLines(std::string_view text) {
    // In this order a '\r' and a '\n' that were parted only by a tag are deleted as a pair as
    // well.
    return deleteLineBreaks(removeTags(text));
}

std::string deleteLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // A '\r' or '\n' on its own is kept.
    for (size_t found; (found = text.find(kCrLf, pos)) != std::string_view::npos;
         pos = found + kCrLf.size()) {
        out.append(text.substr(pos, found - pos));
    }
    out.append(text.substr(pos));
    return out;
}

std::string addressToText(std::uint32_t address) {
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &in, text, sizeof text);
}

std::uint32_t nameToAddress(std::string_view name) {
    // The resolver takes a C string, so a zero byte inside the name would cut it short and look up
    // a different name.
    if (name.empty() || name.find('\0') != std::string_view::npos) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The lookup can block the calling thread while the resolver waits for an answer.
    if (getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found) != 0) return 0;
    std::uint32_t address = 0;
    if (found != nullptr && found->ai_addr != nullptr) {
        // The cast relies on the AF_INET hint, which limits the results to IPv4; the first one is
        // used.
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(found);
    return address;
}

std::optional<std::string_view> micKindName(std::uint8_t kind) {
    if (kind >= kMicKindNames.size()) return std::nullopt;
    return kMicKindNames[kind];
}

std::string colourToText(std::uint32_t colour) {
    // Exactly '#', six digits and the final zero. swapRedBlue clears the top byte, so the number
    // never needs more than six digits: 0x000000FF gives "#ff0000".
    char text[8];
    std::snprintf(text, sizeof text, "#%.6x", static_cast<unsigned>(swapRedBlue(colour)));
    return text;
}

std::uint32_t textToColour(std::string_view text) {
    if (!text.empty() && (text.front() == '#' || text.front() == '$')) text.remove_prefix(1);
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    // The whole text must be hexadecimal digits. A leftover character, or a number beyond 32 bits,
    // gives 0, which is also the value of black.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || ec != std::errc() || ptr != end) return 0;
    return swapRedBlue(value);
}

std::size_t gbkFitLength(std::string_view gbk, std::size_t maxBytes) {
    size_t taken = 0;
    while (taken < gbk.size()) {
        // A lead byte at the very end has no partner and counts as a single byte.
        const size_t width = isGbkLeadByte(gbk[taken]) && taken + 1 < gbk.size() ? 2 : 1;
        // With room for 3 bytes and two double-byte characters, the cut falls after 2, so no
        // character is split.
        if (width > maxBytes - taken) break;  // taken never exceeds maxBytes
        taken += width;
    }
    return taken;
}

std::string cutGbk(std::string_view gbk, std::size_t maxBytes) {
    // Text of blanks alone becomes empty even when it would fit.
    if (isBlank(gbk)) return {};
    return std::string(gbk.substr(0, gbkFitLength(gbk, maxBytes)));
}

std::string cutDoubleByteText(std::string_view utf8, std::size_t maxBytes) {
    // The limit counts GBK bytes: a common Chinese character uses two of them, though it takes
    // three in UTF-8.
    return gbkToUtf8(cutGbk(utf8ToGbk(utf8), maxBytes));
}

std::string adapterAddress() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return {};
    std::string address;
    // The loop stops at the first interface that passes every check, so the result depends on the
    // order in which the system lists them.
    for (const ifaddrs* i = interfaces; i != nullptr && address.empty(); i = i->ifa_next) {
        // An interface may have no address at all, so the null test must come first. AF_PACKET
        // entries are the ones that carry the hardware address.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        if (link->sll_halen != 6) continue;
        const auto* bytes = link->sll_addr;
        if (std::all_of(bytes, bytes + 6, [](unsigned char b) { return b == 0; })) continue;
        for (int b = 0; b < 6; ++b) appendHexByte(address, bytes[b], kUpperHexDigits);
    }
    freeifaddrs(interfaces);
    return address;
}

std::string scrambleHex(std::string_view text, std::string_view key) {
    return scrambleHex(text, key, defaultRandomByte);
}

// Each byte is chained to the previous output byte: v = ((c + prev) mod 255) xor key byte.
std::string scrambleHex(std::string_view text, std::string_view key, const RandomByte& randomByte) {
    checkScrambleKey(key);
    const std::string gbk = utf8ToGbk(text);
    std::string out;
    out.reserve(2 + 2 * gbk.size());
    // The random first byte starts the chain and is written out in front, since decoding needs it;
    // the same text therefore usually scrambles differently each time.
    std::uint8_t prev = randomByte();
    appendHexByte(out, prev, kLowerHexDigits);
    for (size_t i = 0; i < gbk.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(gbk[i]);
        // With c = 65, prev = 200 and key byte 0x31: 265 mod 255 is 10, and 0x0A xor 0x31 gives
        // 0x3B, written "3b" and used as prev for the next byte.
        prev = static_cast<std::uint8_t>(((c + prev) % 255) ^ keyByte(key, i));
        appendHexByte(out, prev, kLowerHexDigits);
    }
    return out;
}

// The mod 255 folds bytes 0 and 255 together; GBK never uses 255, so 0 is the one meant.
std::optional<std::string> unscrambleHex(std::string_view hex, std::string_view key) {
    checkScrambleKey(key);
    // The seed alone is valid and decodes to empty text.
    if (hex.size() < 2 || hex.size() % 2 != 0) return std::nullopt;
    const auto seed = hexByteAt(hex, 0);
    if (!seed) return std::nullopt;
    unsigned prev = *seed;
    std::string gbk;
    gbk.reserve(hex.size() / 2 - 1);
    for (size_t pos = 2; pos < hex.size(); pos += 2) {
        const auto v = hexByteAt(hex, pos);
        if (!v) return std::nullopt;
        const unsigned sum = *v ^ keyByte(key, pos / 2 - 1);
        if (sum == 255) return std::nullopt;  // a residue mod 255 is never 255
        // Adding 255 first keeps the unsigned difference from going below zero. With sum = 10 and
        // prev = 200 this gives 65, the byte that was scrambled.
        gbk.push_back(static_cast<char>((sum + 255 - prev % 255) % 255));
        // The chain runs over the scrambled bytes, so prev takes the byte as read, before the key
        // is removed.
        prev = *v;
    }
    return gbkToUtf8(gbk);
}

// The result points into the caller's text and must not outlive it.
std::string_view trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool staysInFolder(std::string_view fileName) {
    // Both kinds of slash are refused on every platform, and ".." is refused anywhere, so a plain
    // name such as "a..b" fails too.
    return fileName.find_first_of("/\\") == std::string_view::npos &&
           fileName.find("..") == std::string_view::npos;
}

}  // namespace kiv
