/*
 * Has a shared library from the program folder fill a fixed-size record, then cuts that record
 * into its still encrypted address texts.
 */
#include "session/KeyLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>

#include "foundation/WireRecord.h"

namespace kiv {
namespace {

using KeyClientFunction = void (*)(unsigned char*);

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

}  // namespace

KeyRecord loadKeyRecord(const std::filesystem::path& programFolder) {
    KeyRecord record{};
    const std::string file = (programFolder / kKeyLibraryFileName).string();
    // RTLD_NOW makes unresolved symbols fail here, not during the call; the library is unloaded on
    // return, after the record is filled.
    const std::unique_ptr<void, LibraryCloser> library(
        ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    // The zeroed record has count 0, so keyRecordEntries turns it into an empty list.
    if (!library) return record;
    void* symbol = ::dlsym(library.get(), std::string(kKeyClientSymbol).c_str());
    if (symbol == nullptr) return record;
    reinterpret_cast<KeyClientFunction>(symbol)(record.data());
    return record;
}

std::vector<std::string> keyRecordEntries(const KeyRecord& record) {
    const RecordReader reader(record);
    const std::int32_t count =
        std::clamp<std::int32_t>(reader.getI32(0), 0, static_cast<std::int32_t>(kMaxHallServers));
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        // The last possible entry, i = 5, starts at 509, and its 101 bytes end exactly at 610.
        const std::size_t offset = 4 + kKeyEntrySizeBytes * static_cast<std::size_t>(i);
        entries.push_back(reader.getSsBytes(offset, kKeyEntryTextBytes));
    }
    return entries;
}

}  // namespace kiv
