#include "bench/ProcFiles.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kiv::bench {

long procFieldKb(const std::filesystem::path& file, std::string_view field) {
    std::ifstream in(file);
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

ProcStat procStat(const std::filesystem::path& process) {
    std::ifstream in(process / "stat");
    std::string line;
    std::getline(in, line);
    ProcStat stat;
    // The command name may hold spaces and parentheses: the fields go on after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return stat;
    char state = 0;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    std::sscanf(line.c_str() + close + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                &state, &stat.parent, &user, &system);
    stat.cpuSeconds =
        static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return stat;
}

}  // namespace kiv::bench
