#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

// The stage of the tests that run the built kivserver and kivbots: the server's ready line,
// and a program folder that points a bot at that server.
struct ServerPorts {
    int hall = 0;
    int rooms[3] = {};
};

inline std::optional<ServerPorts> readyPorts(const std::string& line) {
    ServerPorts ports;
    if (std::sscanf(line.c_str(), "kivserver ready hall=%d rooms=%d,%d,%d", &ports.hall,
                    &ports.rooms[0], &ports.rooms[1], &ports.rooms[2]) != 4) {
        return std::nullopt;
    }
    return ports;
}

inline void copyDeployment(const std::filesystem::path& to) {
    const std::filesystem::path from(KIV_PROGRAM_FOLDER);
    for (const char* name : {"Config.ini", "Deploy.ini", "UserLevel.ini", "kivoo_C.key"}) {
        std::filesystem::copy_file(from / name, to / name);
    }
}

// Config.ini with the server's ports in place of the shipped ones.
inline void pointConfigAt(const std::filesystem::path& folder, const ServerPorts& ports) {
    std::ifstream in(folder / "Config.ini");
    std::ostringstream out;
    const std::vector<std::pair<std::string, int>> keys = {{"PortHall=", ports.hall},
                                                           {"PortRoom1=", ports.rooms[0]},
                                                           {"PortRoom2=", ports.rooms[1]},
                                                           {"PortRoom3=", ports.rooms[2]}};
    for (std::string line; std::getline(in, line);) {
        for (const auto& [key, port] : keys) {
            if (line.rfind(key, 0) == 0) line = key + std::to_string(port);
        }
        out << line << '\n';
    }
    in.close();
    std::ofstream(folder / "Config.ini") << out.str();
}

}  // namespace kiv
