#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/fakes/ServerProcess.h"

namespace kiv::testing {

// The built kivserver with its demo data on free ports, its state in `home`, which is given
// the deployment keys of `programFolder` so that clients from that folder understand it.
std::unique_ptr<ServerProcess> startDemoServer(const std::string& program,
                                               const std::filesystem::path& programFolder,
                                               const std::filesystem::path& home);

// Makes `folder` a client's program folder: the deployment files of `programFolder` (pictures
// and skins linked, not copied: nothing writes to them), with Config.ini pointing at the ports
// and the room pages of `server`.
void deployClientFor(const std::filesystem::path& folder,
                     const std::filesystem::path& programFolder, const ServerProcess& server);

}  // namespace kiv::testing
