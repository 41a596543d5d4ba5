#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The lines the demo members say, read from a UTF-8 text file of one line each that an
// operator may edit: blank lines and lines starting with '#' are skipped, and so is every line
// that is too long or would not reach a client unchanged (invalid UTF-8, or a character GBK
// has not).
class DemoLines {
public:
    static constexpr std::string_view kFileName = "DemoChat.txt";
    static constexpr std::size_t kMaxLines = 1000;
    static constexpr std::size_t kMaxLineBytes = 300;

    static std::vector<std::string> parse(std::string_view text);
    // The lines of the first of `folders` whose file has any; the built-in lines otherwise.
    static std::vector<std::string> load(std::span<const std::filesystem::path> folders);
    static std::vector<std::string> builtIn();
};

}  // namespace kiv
