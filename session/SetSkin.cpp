/*
 * Loads the skin list and the text of the chosen skin. Names and files are two lists that share an
 * index. selectSkin replaces the text, index and chat view style together and then saves the
 * index.
 */
#include "session/SetSkin.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "foundation/IniFile.h"

namespace kiv {
namespace {

constexpr std::string_view kSkinFolder = "Skin";
constexpr std::string_view kConfigFileName = "Config.ini";

}  // namespace

TSetSkin::TSetSkin(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {
    const IniFile list = IniFile::load(programFolder_ / kSkinFolder / "Skin.ini");
    skinNames_ = list.keys("Skin");
    skinFiles_ = list.values("Skin");
    // Must follow the two lists, as selectSkin checks the index against them.
    selectSkin(IniFile::load(programFolder_ / kConfigFileName).readInt("Set", "SkinIndex", 0));
}

std::string TSetSkin::skinName(int index) const {
    if (index < 0 || index >= skinCount()) return {};
    return skinNames_[static_cast<std::size_t>(index)];
}

std::string TSetSkin::skinFile(int index) const {
    // With an empty list, index 0 lands here and gives the default file.
    if (index >= skinCount() || skinFiles_[static_cast<std::size_t>(index)].empty())
        return std::string(kDefaultSkinFile);
    return skinFiles_[static_cast<std::size_t>(index)];
}

void TSetSkin::selectSkin(int index) {
    if (index < 0 || index >= skinCount()) index = 0;
    const std::filesystem::path file = programFolder_ / kSkinFolder / skinFile(index);
    std::error_code ignored;
    // Leaving before any member is changed keeps the current skin whole.
    if (!std::filesystem::is_regular_file(file, ignored)) return;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    gSkinData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gSkinIndex_ = index;
    std::filesystem::path views = file;
    views.replace_extension(".css");
    viewStyleFile_ =
        std::filesystem::is_regular_file(views, ignored) ? views : std::filesystem::path();
    // This also corrects a stale setting: a saved 9 in a list of three is rewritten as 0.
    IniFile::writeKey(programFolder_ / kConfigFileName, "Set", "SkinIndex", std::to_string(index));
}

}  // namespace kiv
