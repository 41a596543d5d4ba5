#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The key library hands the client its hall server list: a file named kivoo_C.key in the
// program folder, a shared library exporting
//     extern "C" void KeyClient(unsigned char* record);
// which fills a caller-provided record of kKeyRecordSizeBytes: int32 count at 0, then entry i
// as SS[100] at 4 + 101 * i holding an encrypted address text.
inline constexpr std::string_view kKeyLibraryFileName = "kivoo_C.key";
inline constexpr std::string_view kKeyClientSymbol = "KeyClient";
inline constexpr std::size_t kKeyRecordSizeBytes = 610;
inline constexpr std::size_t kKeyEntrySizeBytes = 101;
inline constexpr std::size_t kKeyEntryTextBytes = 100;
inline constexpr std::size_t kMaxHallServers = 6;

using KeyRecord = std::array<std::uint8_t, kKeyRecordSizeBytes>;

// The record the library in `programFolder` fills; all zeros when the library cannot be loaded
// or does not export KeyClient.
KeyRecord loadKeyRecord(const std::filesystem::path& programFolder);

// The encrypted entries of a record: a count below 0 gives none, one above kMaxHallServers
// gives kMaxHallServers, so nothing past the record is ever read.
std::vector<std::string> keyRecordEntries(const KeyRecord& record);

}  // namespace kiv
