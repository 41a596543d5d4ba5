/*
 * Supplies the demo chat lines from the first folder whose file yields a usable one, or else from
 * the compiled-in list. load reads a bounded head of each file, parse splits it, and keeps decides
 * line by line.
 */
#include "server/DemoLines.h"

#include <fstream>
#include <sstream>

#include "foundation/Gbk.h"
#include "server/texts.h"

namespace kiv {
namespace {

// Left in place, the mark would hide a '#' at the start of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// 1000 lines of 300 bytes, each with CR and LF, make 302000 bytes; comments and blank lines use up
// this room too.
constexpr std::size_t kMaxFileBytes = DemoLines::kMaxLines * (DemoLines::kMaxLineBytes + 2);

bool keeps(std::string_view line) {
    if (line.empty() || line.front() == '#' || line.size() > DemoLines::kMaxLineBytes) return false;
    if (line.find_first_not_of(" \t") == std::string_view::npos) return false;
    return gbkToUtf8(utf8ToGbk(line)) == line;
}

std::string readHead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file ends the read early, so the zeros behind it are cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::vector<std::string> DemoLines::parse(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < kMaxLines) {
        // A last line without a newline runs to the end of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (keeps(line)) lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> DemoLines::load(std::span<const std::filesystem::path> folders) {
    for (const std::filesystem::path& folder : folders) {
        std::vector<std::string> lines = parse(readHead(folder / kFileName));
        if (!lines.empty()) return lines;
    }
    return builtIn();
}

std::vector<std::string> DemoLines::builtIn() {
    return {kDemoChatLines.begin(), kDemoChatLines.end()};
}

}  // namespace kiv
