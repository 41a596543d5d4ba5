// The hall server list and the command-line credentials arrive as AES texts: any text must
// either be refused or open to bytes that encrypt back to a text opening to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/AesText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr int kKeyBits[] = {128, 192, 256};
    const int keyBits = kKeyBits[data[0] % 3];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view keyText = "fuzzing key text 0123456789abcd";
    std::string plain;
    try {
        plain = kiv::decryptText(text, keyText, keyBits);
    } catch (const kiv::AesTextError&) {
        return 0;
    }
    if (plain.size() + 8 > text.size() / 2) std::abort();
    if (kiv::decryptText(kiv::encryptText(plain, keyText, keyBits), keyText, keyBits) != plain) {
        std::abort();
    }
    return 0;
}
