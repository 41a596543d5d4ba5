#pragma once

#include <string_view>

namespace kiv {

// The program's own title, shown where the desktop names the running program.
inline constexpr std::string_view kProgramTitle = "聊天室";

// Welcome line of a member type whose template UserLevel.ini leaves empty; filled with the
// member type, a blank, the nickname and the user id.
inline constexpr std::string_view kDefaultWelcomeTemplate =
    "<FONT STYLE=\"font: 10pt 黑体; color:red\"><b>【系统】: %s欢迎 %s %s(%d) 进入房间<b></FONT>";

}  // namespace kiv
