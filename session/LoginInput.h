#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// What the login dialog's "登录" makes of the two boxes.
struct LoginInput {
    std::optional<std::string_view> error;  // message to show; nothing is logged in
    bool clearBoxes = false;                // both boxes are emptied and the id box focused
    std::int32_t userId = 0;
    std::string password;        // trimmed, as typed; saved when the box is ticked
    std::string passwordDigest;  // MD5 hex of the trimmed password
};

LoginInput checkLogin(std::string_view userIdText, std::string_view passwordText);

// A user id box text as a number: decimal digits only ("007" is 7); nothing otherwise.
std::optional<std::int32_t> parseUserId(std::string_view text);

// Deletes the ordinary files of the user's folder in the program folder and then the folder,
// which stays when it holds subfolders. Only an id of decimal digits names a folder, so a
// pasted path cannot reach outside the program folder.
void deleteUserFolder(const std::filesystem::path& programFolder, std::string_view userId);

}  // namespace kiv
