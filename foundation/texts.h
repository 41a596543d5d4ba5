#pragma once

#include <array>
#include <string_view>

namespace kiv {

// Names of the microphone kinds, indexed by the kind byte (mt_NotInMic .. mt_SetterMic).
inline constexpr std::array<std::string_view, 7> kMicKindNames = {
    "不在麦",
    "公麦",
    "私麦(任何人可连接)",
    "私麦(仅好友可连接)",
    "私麦(需确认可连接)",
    "私麦(收费私麦)",
    "排麦(进入麦序)",
};

}  // namespace kiv
