#pragma once

#include <cstdint>
#include <string_view>

#include "server/Database.h"

namespace kiv {

// Complaints and suggestions filed through the web side, kept for the operator.
class Complaints {
public:
    static constexpr std::size_t kMaxTextBytes = 2000;

    explicit Complaints(Database& db) : db_(db) {}

    // False for a blank text; a longer text is cut to kMaxTextBytes.
    bool file(std::int32_t userId, std::string_view text);
    std::int64_t count();

private:
    Database& db_;
};

}  // namespace kiv
