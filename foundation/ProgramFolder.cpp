/*
 * Follows the /proc link to the executable and drops its file name.
 */
#include "foundation/ProgramFolder.h"

namespace kiv {

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace kiv
