/*
 * Builds an emoticon catalogue from an XML document and converts between codes in text and image
 * tags in markup. Loading keeps a face only if its still picture passes a bitmap header check, and
 * fills the groups and the flat image list in step. The id index is built afterwards, as pointers
 * into the finished groups. Both conversions then only read the catalogue: one looks codes up and
 * checks the animated picture on disk, the other takes the file name from each tag and asks
 * whether it is a known id.
 */
#include "chat/Emotion.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace kiv {
namespace {

constexpr std::string_view kRootName = "FACESETTING";
constexpr std::string_view kGroupName = "CUSTOMFACEGROUP";
constexpr std::string_view kFaceName = "FACE";
constexpr std::string_view kFileOrgName = "FILEORG";
constexpr std::string_view kFileFixedName = "FILEFIXED";
constexpr std::size_t kCodeLength = 32;
constexpr std::string_view kImageTagStart = "<img src=";
// What stands before the address in the editor's tag: `<IMG src="`.
constexpr std::size_t kTagAddressOffset = 10;
// What stands after it: `">` or ` >` after the closing quote.
constexpr std::size_t kTagAddressTrailer = 2;

// Empty for a missing file, which loads nothing.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    // The error_code overload reports a failure as false instead of throwing; a directory is not a
    // regular file and also gives false.
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

// Header checks of a Windows bitmap, enough to tell whether an image list can take it. The
// core header (12 bytes) has 16-bit sizes, every later header 32-bit ones.
bool isBitmapHeader(const RecordReader& header, std::uintmax_t fileSizeBytes) {
    if (header.getU8(0) != 'B' || header.getU8(1) != 'M') return false;
    // The pixel data must start inside the file, so a file cut off before its pixels is refused.
    if (header.getU32(10) >= fileSizeBytes) return false;
    const std::uint32_t infoSize = header.getU32(14);
    const bool core = infoSize == 12;
    if (!core && infoSize < 40) return false;
    const std::int64_t width = core ? header.getU16(18) : header.getI32(18);
    const std::int64_t height = core ? header.getU16(20) : header.getI32(22);
    const std::uint16_t planes = header.getU16(core ? 22 : 26);
    const std::uint16_t bitCount = header.getU16(core ? 24 : 28);
    constexpr std::array<std::uint16_t, 6> kBitCounts = {1, 4, 8, 16, 24, 32};
    // A negative height is valid in a bitmap and means rows stored top-down, so only zero is
    // refused, while the width must be positive.
    return width > 0 && height != 0 && planes == 1 &&
           std::find(kBitCounts.begin(), kBitCounts.end(), bitCount) != kBitCounts.end();
}

bool isBitmapFile(const std::string& path) {
    if (!fileExists(path)) return false;
    // Thirty bytes reach just past the last field read, the 16-bit bit count at offset 28.
    std::array<std::uint8_t, 30> header{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    // A short file yields fewer bytes; the reader gets only those, not the zero padding of the
    // array.
    const auto got = static_cast<std::size_t>(in.gcount());
    std::error_code ignored;
    return isBitmapHeader(RecordReader(std::span(header.data(), got)),
                          std::filesystem::file_size(path, ignored));
}

// Face.xml may come from a deployment that wrote Windows separators.
std::string relativeFile(std::string_view text) {
    std::string file(text);
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A missing picture element leaves its path empty, and an empty fileFixed later drops the face. If
// an element is repeated, the last one wins.
TEmotionInfo readFace(const pugi::xml_node& face, const std::string& folder) {
    TEmotionInfo info;
    // Lengths count GBK bytes; the cut never splits a character.
    info.id = cutDoubleByteText(face.attribute("id").value(), TEmotion::kIdBytes);
    info.tip = cutDoubleByteText(face.attribute("tip").value(), TEmotion::kTipBytes);
    for (const pugi::xml_node& child : face.children()) {
        const std::string_view name = child.name();
        if (name == kFileOrgName) info.fileOrg = folder + relativeFile(child.child_value());
        if (name == kFileFixedName) info.fileFixed = folder + relativeFile(child.child_value());
    }
    return info;
}

// Explicit ranges keep the answer independent of the locale and refuse bytes above 127.
bool isCodeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether "{" + 32 letters or digits + "}" starts at `at`.
bool isCodeAt(std::string_view text, std::size_t at) {
    // The length test guards the access to the closing brace: a code takes 34 characters, so the
    // brace stands at `at` + 33. The caller must pass a position inside the text.
    if (text[at] != '{' || text.size() - at < kCodeLength + 2) return false;
    if (text[at + kCodeLength + 1] != '}') return false;
    const std::string_view code = text.substr(at + 1, kCodeLength);
    return std::all_of(code.begin(), code.end(), isCodeCharacter);
}

// Only the text side is folded to lower case, so the needle must already be lower case.
std::size_t findNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
    const auto equalNoCase = [](char a, char b) {
        // The cast is needed because tolower is undefined for negative char values other than EOF.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    };
    if (from > text.size()) return std::string_view::npos;
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                   lowerNeedle.begin(), lowerNeedle.end(), equalNoCase);
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
}

// The next shortest "<IMG src=...>" at or after `from`; like the pattern's '.', the tag does
// not run across a line feed.
std::optional<std::pair<std::size_t, std::size_t>> nextImageTag(std::string_view markup,
                                                                std::size_t from) {
    // A tag start that meets a line feed before '>' is given up, and the search resumes one
    // character further on. The returned end is one past the '>'.
    for (;;) {
        const std::size_t start = findNoCase(markup, kImageTagStart, from);
        if (start == std::string_view::npos) return std::nullopt;
        const std::size_t end = markup.find_first_of(">\n", start + kImageTagStart.size());
        if (end == std::string_view::npos) return std::nullopt;
        if (markup[end] == '>') return std::pair(start, end + 1);
        from = start + 1;
    }
}

// The file name without extension of the address inside an image tag.
std::string_view imageName(std::string_view tag) {
    // The address is cut at fixed offsets: `<IMG src="Picture/Face/ab.gif">` loses 10 characters
    // in front and 2 behind, leaving Picture/Face/ab.gif and then ab. With ` >` at the end the
    // closing quote remains, but goes away with the extension. A tag of 12 characters or fewer has
    // no room for an address.
    if (tag.size() <= kTagAddressOffset + kTagAddressTrailer) return {};
    std::string_view name =
        tag.substr(kTagAddressOffset, tag.size() - kTagAddressOffset - kTagAddressTrailer);
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// The folder is copied rather than moved here, because the second argument reads it too and the
// order of evaluation is unspecified.
TEmotion::TEmotion(std::string folder)
    : TEmotion(folder, readWholeFile(withSeparator(folder) + std::string(kFileName))) {}

TEmotion::TEmotion(std::string folder, std::string_view faceXml)
    : folder_(withSeparator(std::move(folder))) {
    // Loading must be complete before the index is built, since a growing vector would move the
    // faces the pointers refer to. try_emplace keeps the first face of a repeated id.
    load(faceXml);
    for (const TEmotionGroup& group : groups_) {
        for (const TEmotionInfo& face : group.faces) byId_.try_emplace(face.id, &face);
    }
}

// Every node counts in "second top-level node", comments and processing instructions too, so
// the root must follow the declaration directly.
void TEmotion::load(std::string_view faceXml) {
    pugi::xml_document document;
    constexpr unsigned kOptions = pugi::parse_default | pugi::parse_declaration |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                                  pugi::parse_trim_pcdata;
    // A document that does not parse leaves the catalogue empty.
    if (!document.load_buffer(faceXml.data(), faceXml.size(), kOptions)) return;
    // The first node is taken to be the declaration. In a document that begins with the root
    // element, the root is therefore skipped and not found.
    const pugi::xml_node root = document.first_child().next_sibling();
    if (!root || std::string_view(root.name()) != kRootName) return;
    for (const pugi::xml_node& groupNode : root.children()) {
        if (std::string_view(groupNode.name()) != kGroupName) continue;
        TEmotionGroup group;
        group.name = groupNode.attribute("name").value();
        // Images pushed so far give the group's start: if the first group keeps 3 faces, the
        // second starts at 3.
        group.firstImage = static_cast<std::int32_t>(images_.size());
        for (const pugi::xml_node& face : groupNode.children()) {
            if (std::string_view(face.name()) != kFaceName) continue;
            TEmotionInfo info = readFace(face, folder_);
            // Skipping before both pushes keeps the images and the faces aligned, which the
            // firstImage + i rule depends on.
            if (!isBitmapFile(info.fileFixed)) continue;
            // The path is copied before the next line moves the record away.
            images_.push_back(info.fileFixed);
            group.faces.push_back(std::move(info));
        }
        // A group is kept even when none of its faces were, so group indexes follow the document.
        groups_.push_back(std::move(group));
    }
}

const TEmotionInfo* TEmotion::findEmotion(std::string_view id) const {
    // The transparent hash lets the map be searched with a view, without building a string. The
    // pointer returned stays valid as long as the catalogue lives.
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

// One pass over the text: every match of a code is replaced, which is the same as replacing
// all occurrences of each distinct code, since codes cannot overlap.
std::string TEmotion::replaceEmotionCodes(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    // Remembers the result for each distinct code, so a repeated code costs one lookup and one
    // disk check per call. An empty string means the code stays text.
    std::vector<std::pair<std::string_view, std::string>> seen;
    std::size_t copied = 0;
    for (std::size_t at = text.find('{'); at != std::string_view::npos;
         at = text.find('{', at + 1)) {
        // The search resumes at the next brace, so in "{{" followed by a valid code the second
        // brace is still tried.
        if (!isCodeAt(text, at)) continue;
        const std::string_view code = text.substr(at + 1, kCodeLength);
        auto known = std::find_if(seen.begin(), seen.end(),
                                  [code](const auto& entry) { return entry.first == code; });
        if (known == seen.end()) {
            const TEmotionInfo* info = findEmotion(code);
            std::string image;
            if (info != nullptr && fileExists(info->fileOrg))
                image = "<IMG src=\"" + escapeHtml(info->fileOrg) + "\">";
            known = seen.emplace(seen.end(), code, std::move(image));
        }
        // Nothing is copied here: the code stays in the pending stretch that begins at `copied`
        // and goes out with the next append.
        if (known->second.empty()) continue;
        result.append(text.substr(copied, at - copied));
        result += known->second;
        copied = at + kCodeLength + 2;
        // The loop adds one, so the search resumes just behind the closing brace. For a code at 5,
        // `copied` is 39, `at` becomes 38 and the search starts at 39.
        at = copied - 1;
    }
    // Adds the text behind the last replacement, or the whole text when nothing was replaced.
    result.append(text.substr(copied));
    return result;
}

std::string TEmotion::codesFromImages(std::string_view markup) const {
    std::string result;
    result.reserve(markup.size());
    std::size_t copied = 0;
    for (auto tag = nextImageTag(markup, 0); tag; tag = nextImageTag(markup, tag->second)) {
        const std::string_view name =
            imageName(markup.substr(tag->first, tag->second - tag->first));
        // An unknown image does not advance `copied`, so its tag is carried over unchanged with
        // the text around it. The id comparison is case-sensitive, unlike the search for the tag.
        if (!isEmotion(name)) continue;
        result.append(markup.substr(copied, tag->first - copied));
        result += '{';
        result += name;
        result += '}';
        copied = tag->second;
    }
    result.append(markup.substr(copied));
    return result;
}

}  // namespace kiv
