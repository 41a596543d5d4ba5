/*
 * Loads arbitrary bytes as an INI file and checks that they are kept unchanged, that a section
 * gives as many keys as values, and that each listed key can be read as a number, a flag and a
 * text. It then writes two keys and loads the resulting bytes afresh, so that writer and parser
 * are checked against each other.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/IniFile.h"

namespace {

// Does not depend on NDEBUG as assert does, so the checks also hold in release builds.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kiv::IniFile ini = kiv::IniFile::loadFromBytes(bytes);
    check(ini.bytes() == bytes);

    for (const std::string_view section : {"S", "Set", "Keys"}) {
        const auto keys = ini.keys(section);
        check(keys.size() == ini.values(section).size());
        for (const std::string& key : keys) {
            ini.readInt(section, key, 0);
            ini.readBool(section, key, false);
            ini.readString(section, key, "");
        }
    }

    // Whatever the file held, a written key reads back, also after a reload, and a key of
    // another section is untouched.
    const std::string before = ini.readString("Set", "Other", "<none>");
    // The outer spaces are part of the value: trimming on write or on read would fail the
    // comparison after the reload.
    ini.writeString("Set", "Fuzz", " 值 ");
    ini.writeInt("S", "Number", -5);
    const kiv::IniFile reloaded = kiv::IniFile::loadFromBytes(ini.bytes());
    check(reloaded.readString("Set", "Fuzz", "") == " 值 ");
    check(reloaded.readInt("S", "Number", 0) == -5);
    check(reloaded.readString("Set", "Other", "<none>") == before);
    return 0;
}
