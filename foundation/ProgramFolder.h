#pragma once

#include <filesystem>

namespace kiv {

// The folder of the running executable, where every configuration file lives. Throws
// std::filesystem::filesystem_error when /proc/self/exe cannot be read.
std::filesystem::path executableFolder();

}  // namespace kiv
