#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The text without leading and trailing blanks and control characters (every byte up to
// ' '), as hand-edited files and typed texts carry them.
std::string_view trimBlanks(std::string_view text);

// True when a file name sent by a peer stays inside the folder it is looked up in: no path
// separator and no "..".
bool staysInFolder(std::string_view fileName);

// Cleaning of texts that come from the servers before they are shown as HTML. Tag removal
// deletes "<...>" pairs from the front; a ">" standing before the first "<" stops it and the
// rest is kept as it is.
std::string stripAngleBrackets(std::string_view text);      // every '<' and '>' goes, first line
std::string stripTagsKeepFirstLine(std::string_view text);  // tags go, first line only
std::string stripTagsJoinLines(std::string_view text);      // tags go, every CR LF goes
std::string deleteLineBreaks(std::string_view text);        // every CR LF goes

// IPv4 addresses in socket byte order: the uint32 as it sits in memory holds the first octet
// first.
std::string addressToText(std::uint32_t address);
// System name lookup, first IPv4 address; 0 when nothing is found.
std::uint32_t nameToAddress(std::string_view name);

// Name of a microphone kind; nothing for an unknown kind, so that the caller keeps its text.
std::optional<std::string_view> micKindName(std::uint8_t kind);

// Windows colours (0x00BBGGRR) to and from the "#rrggbb" form of the markup. Text that is not
// a hexadecimal number, with an optional leading '#' or '$', gives 0.
std::string colourToText(std::uint32_t colour);
std::uint32_t textToColour(std::string_view text);

// Length of the longest prefix of `gbk` that fits in `maxBytes` without splitting a
// double-byte character.
std::size_t gbkFitLength(std::string_view gbk, std::size_t maxBytes);
// That prefix; empty for a text that is empty or only blanks and control characters.
std::string cutGbk(std::string_view gbk, std::size_t maxBytes);
// The same cut applied to the GBK form of a UTF-8 text.
std::string cutDoubleByteText(std::string_view utf8, std::size_t maxBytes);

// Hardware address of the first network interface that is neither loopback nor all zeros, as
// 12 upper-case hexadecimal digits; empty when there is none.
std::string adapterAddress();

// Scrambling of a short text into lower-case hexadecimal for the media servers. The key is
// the deployment's 13-character scramble key, shared with the servers. The first hex pair
// is the random seed byte, so the output differs from call to call and is 2 + 2 * n digits
// long for n GBK bytes of text. A key of another length is a configuration fault and throws
// std::invalid_argument.
inline constexpr std::size_t kScrambleKeyLength = 13;
using RandomByte = std::function<std::uint8_t()>;
std::string scrambleHex(std::string_view text, std::string_view key);
std::string scrambleHex(std::string_view text, std::string_view key, const RandomByte& randomByte);
// The text back from its scrambled form; nothing when `hex` is not the output of scrambleHex
// with this key.
std::optional<std::string> unscrambleHex(std::string_view hex, std::string_view key);

}  // namespace kiv
