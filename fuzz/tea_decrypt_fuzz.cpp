// A received message is decrypted before anything else looks at it: any bytes must either be
// refused or give at most n - 4 bytes that encrypt back to a frame opening to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/kivEncrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kiv::TEncrypt cipher("fuzzing key text 0123456789abcd");
    std::vector<std::uint8_t> plain;
    try {
        cipher.decrypt(data, size, plain);
    } catch (const kiv::TEncryptError&) {
        return 0;
    }
    if (size < 4 || (size - 4) % 8 != 0 || plain.size() > size - 4) std::abort();

    std::vector<std::uint8_t> inPlace(data, data + size);
    if (cipher.decrypt(inPlace) != plain.size() || inPlace != plain) std::abort();

    std::vector<std::uint8_t> framed = plain;
    cipher.encrypt(framed);
    if (cipher.decrypt(framed) != plain.size() || framed != plain) std::abort();
    return 0;
}
