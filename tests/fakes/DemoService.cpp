/*
 * Starts a demo server and prepares client folders that match it. The server starts first, because
 * the client's Config.ini is written from the ports that the running `ServerProcess` reports. Both
 * steps draw on the same program folder, so server and client share one Deploy.ini.
 */
#include "tests/fakes/DemoService.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace kiv::testing {

namespace fs = std::filesystem;

std::unique_ptr<ServerProcess> startDemoServer(const std::string& program,
                                               const fs::path& programFolder,
                                               const fs::path& home) {
    // Copied before the process is created, so the file is in place when the server starts.
    // Overwriting lets a home folder be used again.
    fs::copy_file(programFolder / "Deploy.ini", home / "Deploy.ini",
                  fs::copy_options::overwrite_existing);
    return std::make_unique<ServerProcess>(
        program,
        std::vector<std::string>{"--demo", "--home", home.string(), "--hall-port", "0",
                                 "--room-ports", "0,0,0", "--http-port", "0", "--admin-port", "0",
                                 "--media-port", "0", "--password-iterations", "1000"});
}

void deployClientFor(const fs::path& folder, const fs::path& programFolder,
                     const ServerProcess& server) {
    for (const char* file :
         {"Deploy.ini", "kivoo_C.key", "UserLevel.ini", "site.ini", "Gift.dat"}) {
        // Files that are absent are skipped, but `copy_file` throws when the target already
        // exists, so `folder` must not hold these files yet.
        if (fs::exists(programFolder / file)) fs::copy_file(programFolder / file, folder / file);
    }
    for (const char* shared : {"Picture", "Skin"}) {
        if (fs::exists(programFolder / shared))
            fs::create_directory_symlink(programFolder / shared, folder / shared);
    }
    const std::array<std::uint16_t, 3> rooms = server.roomPorts();
    const std::pair<const char*, std::uint16_t> ports[] = {{"PortHall=", server.hallPort()},
                                                           {"PortRoom1=", rooms[0]},
                                                           {"PortRoom2=", rooms[1]},
                                                           {"PortRoom3=", rooms[2]}};
    std::ifstream shipped(programFolder / "Config.ini");
    std::ostringstream config;
    for (std::string line; std::getline(shipped, line);) {
        for (const auto& [key, port] : ports) {
            // The whole line is replaced: with hall port 40001, any line starting "PortHall="
            // becomes "PortHall=40001". Lines matching no key pass through unchanged.
            if (line.starts_with(key)) line = key + std::to_string(port);
        }
        // Copied room links open the service's own room pages.
        if (line.starts_with("RoomPageUrl="))
            line = "RoomPageUrl=http://127.0.0.1:" + std::to_string(server.httpPort());
        config << line << '\n';
    }
    // The temporary stream is closed at the end of this statement, so the file is complete on
    // return.
    std::ofstream(folder / "Config.ini") << config.str();
}

}  // namespace kiv::testing
