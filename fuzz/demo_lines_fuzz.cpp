#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/DemoLines.h"

// Whatever an operator puts into the demo lines file, every kept line stays within the limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = kiv::DemoLines::parse(text);
    if (lines.size() > kiv::DemoLines::kMaxLines) __builtin_trap();
    for (const auto& line : lines) {
        if (line.empty() || line.size() > kiv::DemoLines::kMaxLineBytes) __builtin_trap();
        if (line.find('\n') != std::string_view::npos) __builtin_trap();
    }
    return 0;
}
