#pragma once

#include <string_view>

namespace kiv {

// Drops ASCII blanks and control characters at both ends, as the configuration files are
// hand-edited.
inline std::string_view trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kiv
