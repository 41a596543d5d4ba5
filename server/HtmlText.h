#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Text made safe for HTML element content and quoted attribute values.
std::string htmlEscape(std::string_view text);

}  // namespace kiv
