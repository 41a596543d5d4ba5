#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chat/ChatMarkup.h"

namespace kiv {

// A link target taken from a clicked address in a chat view.
struct ClickedLink {
    LinkKind kind = LinkKind::Other;
    std::string value;

    // The value as a member id; nothing when it is empty or not a whole decimal number.
    std::optional<std::int32_t> memberId() const;
};

// The target inside "link[" ... "]" of a clicked address, with its kind recognised by prefix.
// Nothing when the address holds no such target: the click is not one of ours.
std::optional<ClickedLink> parseClickedLink(std::string_view address);

}  // namespace kiv
