#pragma once

#include <string_view>

namespace kiv {

// One line per significant event on standard error, with the time of day. Callers never pass
// a password, digest or key.
void logEvent(std::string_view line);

}  // namespace kiv
