#pragma once

#include <filesystem>
#include <string_view>

namespace kiv::bench {

// Kilobytes of a /proc file's field ("VmRSS:", "Pss:"); 0 when it cannot be read.
long procFieldKb(const std::filesystem::path& file, std::string_view field);

// What a process's (or a thread's) stat line tells: its parent and its CPU time so far.
struct ProcStat {
    int parent = 0;
    double cpuSeconds = 0;  // user + system
};
ProcStat procStat(const std::filesystem::path& process);

}  // namespace kiv::bench
