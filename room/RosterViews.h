#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "room/MemberList.h"
#include "room/UserManage.h"

namespace kiv {

// The viewer's side of the member views: who the own user is, what it may see, and the
// search text. Both visibility masks stay 0 until some message delivers them.
struct Viewer {
    std::int32_t userId = 0;
    std::int32_t rights = 0;
    std::int64_t visibilityA = 0;
    std::int64_t visibilityB = 0;

    // Hidden members of this type and manager level show to this viewer.
    bool maySee(std::int16_t userType, std::int16_t managerLevel) const;
};

// Right n of a signed 64-bit mask: never for a mask of 0 or below, always for n of 0 or
// below, else bit n-1.
bool maskAllows(std::int64_t n, std::int64_t mask);

// The four member views of a room window and their rules: members, managers, mic queue and
// hidden members, each with its tab caption counting its rows.
class RosterViews {
public:
    enum Tab : std::size_t { kMembers = 0, kManagers = 1, kMicQueue = 2, kHidden = 3 };
    static constexpr std::size_t kTabs = 4;

    explicit RosterViews(const Viewer& viewer);
    RosterViews(const RosterViews&) = delete;
    RosterViews& operator=(const RosterViews&) = delete;

    // In tab order, as the window attaches them.
    void attachTo(TUserManage& store);

    MemberList& list(Tab tab) { return lists_.at(tab); }
    const MemberList& list(Tab tab) const { return lists_.at(tab); }
    const std::string& caption(Tab tab) const { return captions_.at(tab); }

    // The trimmed search box text; the views are resynced with it.
    void search(TUserManage& store, std::string_view text);
    const std::string& searchText() const { return searchText_; }

    bool matches(const MemberRecord& member) const;
    bool listable(const MemberRecord& member) const;
    bool maySeeHidden(const MemberRecord& member) const;

private:
    bool acceptMember(const MemberRecord& member, std::size_t count);
    bool acceptManager(const MemberRecord& member, std::size_t count);
    bool acceptQueued(const MemberRecord& member, std::size_t count);
    bool acceptHidden(const MemberRecord& member, std::size_t count);
    void setCaption(Tab tab, std::size_t count);

    const Viewer& viewer_;
    std::string searchText_;  // lower case
    std::array<MemberList, kTabs> lists_;
    std::array<std::string, kTabs> captions_;
};

}  // namespace kiv
