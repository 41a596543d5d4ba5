#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kiv {

// What the picture tree is made from, read from the reviewable files in resources/.

struct EmoticonSource {
    std::string fileOrg;    // animated picture, relative to Picture/Face/
    std::string fileFixed;  // still bitmap, relative to Picture/Face/
    std::string emoji;
};

struct GiftSource {
    std::string panelPicture;  // in Picture/kivGive/
    std::string chatPicture;   // in Picture/Gift30/
    std::string emoji;
};

// The emoji of the other pictures, by kind ("gift", "level", "manage") and then key, from a
// tab-separated file of kind, key and emoji.
using EmojiTable = std::map<std::string, std::map<std::string, std::string>>;

// Throw std::runtime_error on a file that cannot be read or a malformed line.
std::vector<EmoticonSource> readEmoticons(const std::filesystem::path& faceXml);
EmojiTable readEmojiTable(const std::filesystem::path& tsv);
// Gifts in catalogue order; a gift the table does not name gets a wrapped present.
std::vector<GiftSource> readGifts(const std::filesystem::path& giftsTsv, const EmojiTable& emoji);
// The member levels: the keys of UserLevel.ini's entry formats (the file is read as GBK).
std::vector<std::string> readLevelNames(const std::filesystem::path& userLevelIni);

}  // namespace kiv
