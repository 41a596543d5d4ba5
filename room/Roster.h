#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/MemberRecord.h"
#include "room/RoomView.h"
#include "room/RosterViews.h"
#include "room/UserManage.h"

namespace kiv {

// The room's handling of members coming and going: member lists, entries and exits, with the
// notices the chat views show for them.
class Roster {
public:
    // The line format of a level picture name (UserLevel.ini, section UserInRoom); nothing
    // for an unknown level.
    using LevelFormat = std::function<std::optional<std::string>(std::string_view levelName)>;
    using FileExists = std::function<bool(const std::filesystem::path& path)>;

    struct Setup {
        LevelFormat levelFormat;
        FileExists fileExists;
        std::filesystem::path programFolder;
    };

    Roster(TUserManage& store, RosterViews& views, const Viewer& viewer, RoomView& view,
           Setup setup);

    // Message handlers: the whole received record.
    void memberEntered(std::span<const std::uint8_t> record);       // 8041
    void memberEnteredPlain(std::span<const std::uint8_t> record);  // 20016
    void memberList(std::span<const std::uint8_t> record);          // 20121
    void memberListQuiet(std::span<const std::uint8_t> record);     // 20123
    void memberLeft(std::span<const std::uint8_t> record);          // 8016
    void memberLeftPlain(std::span<const std::uint8_t> record);     // 20017
    // The list the server sends after a re-entry: whoever is no longer listed goes, whoever
    // is new comes, without a line either way; the room's views saw them all along.
    void memberListAgain(std::span<const std::uint8_t> record);

    const std::vector<std::int32_t>& micHolders() const { return micHolders_; }
    std::vector<std::int32_t>& micHolders() { return micHolders_; }
    const std::vector<std::int32_t>& temporaryManagers() const { return temporaryManagers_; }

    // Fills each %s or %d of `format` with the next text, in order; conversions beyond the
    // texts stay empty.
    static std::string fillFormat(std::string_view format, std::span<const std::string> texts);

private:
    void addListed(const MemberRecord& member, bool withNotice);
    void entryNotice(const MemberRecord& member, bool entering);
    std::string levelPictureHtml(std::string_view levelPicture) const;
    bool visibleToViewer(const MemberRecord& member) const;
    void forget(std::int32_t userId);

    TUserManage& store_;
    RosterViews& views_;
    const Viewer& viewer_;
    RoomView& view_;
    Setup setup_;
    std::vector<std::int32_t> micHolders_;
    std::vector<std::int32_t> temporaryManagers_;
};

}  // namespace kiv
