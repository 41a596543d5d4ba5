#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

// One emoticon. On the wire it travels as "{" + id + "}"; the animated picture's file name is
// the id plus an extension, which is how a picture in sent markup turns back into its code.
struct TEmotionInfo {
    std::string id;         // at most 32 bytes
    std::string tip;        // caption of the picker's preview, at most 30 GBK bytes
    std::string fileOrg;    // animated picture: chat lines and the preview
    std::string fileFixed;  // still 20 x 20 bitmap: the picker's grid
};

// One tab of the picker; emoticon i of the group has image firstImage + i.
struct TEmotionGroup {
    std::int32_t firstImage = 0;
    std::string name;
    std::vector<TEmotionInfo> faces;
};

// The emoticon catalogue read from Face.xml, one per process, shared by every chat view and
// editor. An emoticon whose still picture is missing or not a bitmap is dropped at load, so
// that its code stays text everywhere. Never reloaded.
class TEmotion {
public:
    inline static constexpr std::string_view kFolder = "Picture/Face/";  // in the program folder
    inline static constexpr std::string_view kFileName = "Face.xml";
    inline static constexpr std::size_t kIdBytes = 32;
    inline static constexpr std::size_t kTipBytes = 30;
    inline static constexpr int kImageSizePx = 20;
    // Groups holding this in their name stay in the catalogue but are never offered to pick.
    inline static constexpr std::string_view kHiddenGroupMark = "_interest";

    // Loads folder + Face.xml; a missing or unusable file leaves the catalogue empty. A folder
    // without a trailing '/' gets one.
    explicit TEmotion(std::string folder);
    // The same with the document given as text; picture files are still looked up in folder.
    TEmotion(std::string folder, std::string_view faceXml);
    // The id index points into the groups.
    TEmotion(const TEmotion&) = delete;
    TEmotion& operator=(const TEmotion&) = delete;

    const std::string& folder() const { return folder_; }
    const std::vector<TEmotionGroup>& groups() const { return groups_; }
    // The still pictures of every kept emoticon in load order: the picker's image list.
    const std::vector<std::string>& images() const { return images_; }

    bool isEmotion(std::string_view id) const { return byId_.find(id) != byId_.end(); }
    // The first emoticon with this id, groups and faces in order; nullptr when there is none.
    const TEmotionInfo* findEmotion(std::string_view id) const;

    // Codes "{id}" of emoticons whose animated picture exists become <IMG src="file"> tags;
    // every other text stays as it is.
    std::string replaceEmotionCodes(std::string_view text) const;
    // The inverse for markup from the editor: an <IMG src=...> tag (any letter case) whose
    // file name, without extension, is an emoticon id becomes "{id}"; '/' and '\' both
    // separate folders in the address. Other images are left alone.
    std::string codesFromImages(std::string_view markup) const;

private:
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const {
            return std::hash<std::string_view>{}(id);
        }
    };

    void load(std::string_view faceXml);

    std::string folder_;
    std::vector<TEmotionGroup> groups_;
    std::vector<std::string> images_;
    // The first emoticon of each id; points into groups_, which never changes after loading.
    std::unordered_map<std::string, const TEmotionInfo*, IdHash, std::equal_to<>> byId_;
};

}  // namespace kiv
