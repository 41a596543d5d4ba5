#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The skin selector: the skins listed in Skin/Skin.ini [Skin] (name=file inside Skin/), the
// one chosen in Config.ini [Set] SkinIndex, and the chosen skin file's text, a Qt style sheet
// that the windows apply. A skin may come with a style sheet for the chat views beside it, its
// file name ending in ".css" instead (dark.skn, dark.css), laid over the views' own. Nothing
// here knows Qt.
class TSetSkin {
public:
    inline static constexpr std::string_view kDefaultSkinFile = "kivroom.skn";

    // Reads the list and selects the skin Config.ini names.
    explicit TSetSkin(std::filesystem::path programFolder);

    int skinCount() const { return static_cast<int>(skinNames_.size()); }
    // Empty for an index out of range.
    std::string skinName(int index) const;

    // An index outside the list selects skin 0. When the skin file exists it becomes the
    // current skin and its index is written to Config.ini; otherwise nothing changes.
    void selectSkin(int index);

    const std::string& gSkinData() const { return gSkinData_; }
    std::int32_t gSkinIndex() const { return gSkinIndex_; }
    // The current skin's style sheet for the chat views; empty when it has none.
    const std::filesystem::path& viewStyleFile() const { return viewStyleFile_; }

private:
    std::string skinFile(int index) const;

    std::filesystem::path programFolder_;
    std::vector<std::string> skinNames_;
    std::vector<std::string> skinFiles_;
    std::string gSkinData_;
    std::int32_t gSkinIndex_ = 0;
    std::filesystem::path viewStyleFile_;
};

}  // namespace kiv
