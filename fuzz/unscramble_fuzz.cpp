#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/PasswordScramble.h"

// The first three bytes are the table, the rest both a scrambled text and a password.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const kiv::ScrambleTable table = {data[0], data[1], data[2]};
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

    // A text of n hexadecimal digits gives ceil(n / 2) bytes.
    std::size_t digits = 0;
    for (const char c : rest) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) ++digits;
    }
    if (kiv::unscramblePassword(rest, table).size() != (digits + 1) / 2) std::abort();

    if (kiv::unscramblePassword(kiv::scramblePassword(rest, table), table) != rest) std::abort();
    return 0;
}
