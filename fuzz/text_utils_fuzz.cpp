/*
 * Runs the text helpers on arbitrary bytes, which need not be valid text in any encoding, and
 * traps when a stripping helper lengthens its input or a cut is not a prefix within its limit.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/TextUtils.h"

namespace {

constexpr std::string_view kKey = "fuzzscramble!";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Limits run from 0 to 255, so both a cut to nothing and a limit beyond the text's end occur.
    const std::size_t maxBytes = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (kiv::stripTagsKeepFirstLine(text).size() > text.size()) __builtin_trap();
    if (kiv::stripTagsJoinLines(text).size() > text.size()) __builtin_trap();
    if (kiv::stripAngleBrackets(text).size() > text.size()) __builtin_trap();
    if (kiv::deleteLineBreaks(text).size() > text.size()) __builtin_trap();

    const std::string cut = kiv::cutGbk(text, maxBytes);
    if (cut.size() > maxBytes || text.substr(0, cut.size()) != cut) __builtin_trap();
    kiv::cutDoubleByteText(text, maxBytes);

    kiv::textToColour(text);
    kiv::unscrambleHex(text, kKey);
    return 0;
}
