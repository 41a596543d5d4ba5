/*
 * Turns the sources of the picture tree into plain structs and string tables. Both tab-separated
 * readers draw on one line filter and splitter, then check the column count themselves, while the
 * XML reader walks the faces group by group. The emoji table has to be read before the gifts,
 * which look up their emoji in it. No state is kept between calls, and a malformed line or face
 * ends the whole read with an exception.
 */
#include "tools/kivpictures/PictureSources.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "foundation/IniFile.h"

namespace kiv {

namespace {

constexpr const char* kDefaultGiftEmoji = "🎁";
constexpr std::size_t kGiftColumns = 8;

// Empty fields between tabs are kept, but an empty one at the end is lost: "a\t\tb" gives three
// fields, "a\tb\t" only two. A row with an empty last column therefore fails the column count of
// its reader.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

// The data lines of a tab-separated file: no comments, no blank lines, no header.
std::vector<std::vector<std::string>> dataLines(const std::filesystem::path& path,
                                                std::string_view header) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        // Must come before the blank test, or an empty line with a CRLF ending would pass as data.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#' || line.rfind(header, 0) == 0) continue;
        lines.push_back(splitTabs(line));
    }
    return lines;
}

}  // namespace

std::vector<EmoticonSource> readEmoticons(const std::filesystem::path& faceXml) {
    pugi::xml_document document;
    if (!document.load_file(faceXml.c_str()))
        throw std::runtime_error("cannot parse " + faceXml.string());
    std::vector<EmoticonSource> faces;
    for (const pugi::xml_node group : document.child("FACESETTING").children("CUSTOMFACEGROUP")) {
        for (const pugi::xml_node face : group.children("FACE")) {
            EmoticonSource source{face.child_value("FILEORG"), face.child_value("FILEFIXED"),
                                  face.attribute("emoji").value()};
            // pugixml returns an empty string for a missing element or attribute, so this catches
            // absent values as well as empty ones.
            if (source.fileOrg.empty() || source.fileFixed.empty() || source.emoji.empty())
                throw std::runtime_error(faceXml.string() + ": the face " +
                                         face.attribute("id").value() +
                                         " needs FILEORG, FILEFIXED and an emoji attribute");
            faces.push_back(std::move(source));
        }
    }
    return faces;
}

EmojiTable readEmojiTable(const std::filesystem::path& tsv) {
    EmojiTable table;
    for (const auto& fields : dataLines(tsv, "kind\t")) {
        if (fields.size() != 3)
            throw std::runtime_error(tsv.string() + ": expected kind, key and emoji");
        // When a kind and key are repeated, the later line wins.
        table[fields[0]][fields[1]] = fields[2];
    }
    return table;
}

std::vector<GiftSource> readGifts(const std::filesystem::path& giftsTsv, const EmojiTable& emoji) {
    const auto found = emoji.find("gift");
    std::vector<GiftSource> gifts;
    for (const auto& fields : dataLines(giftsTsv, "id\t")) {
        if (fields.size() != kGiftColumns)
            throw std::runtime_error(giftsTsv.string() + ": a line without 8 columns");
        GiftSource gift{fields[6], fields[7], kDefaultGiftEmoji};
        // Without a "gift" kind in the table, or without this id in it, the default emoji stays.
        if (found != emoji.end()) {
            if (const auto known = found->second.find(fields[0]); known != found->second.end())
                gift.emoji = known->second;
        }
        gifts.push_back(std::move(gift));
    }
    return gifts;
}

std::vector<std::string> readLevelNames(const std::filesystem::path& userLevelIni) {
    return IniFile::load(userLevelIni).keys("UserInRoom");
}

}  // namespace kiv
