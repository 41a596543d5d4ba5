#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kiv::bench {

// A kivserver home for the mic benchmark: `rooms` rooms of three public mics, one viewer
// account (kFirstBenchUser, allowed into several rooms at once) and `publishers` accounts after
// it that may take a public mic, all with the password kBenchPassword. The ids of the rooms.
//
// The server's headers and the client's share some names, so this one shows neither.
std::vector<std::int32_t> seedMicBenchHome(const std::filesystem::path& home, int rooms,
                                           int publishers);

}  // namespace kiv::bench
