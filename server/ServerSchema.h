#pragma once

#include <span>
#include <string_view>

namespace kiv {

// The server's schema as migration steps, oldest first. Steps are only ever appended: a
// database records how many it has applied.
std::span<const std::string_view> serverSchemaSteps();

}  // namespace kiv
