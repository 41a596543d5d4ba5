/*
 * Decides which members appear in each of the four tabs and keeps the tab captions in step with
 * the row counts. Each list asks its accept handler about a member, passing a row count; the
 * handler combines the viewer's identity and rights with the search text, and writes the caption
 * itself when it accepts. Removals update the caption through a separate handler. The viewer is
 * held by reference and read at each decision.
 */
#include "room/RosterViews.h"

#include <algorithm>
#include <cctype>

#include "foundation/TextUtils.h"
#include "room/texts.h"

namespace kiv {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

// Mask 5 (binary 101) allows n 1 and 3 but not 2. The check against 64 keeps the shift below the
// width of the type.
bool maskAllows(std::int64_t n, std::int64_t mask) {
    if (mask <= 0) return false;
    if (n <= 0) return true;
    if (n > 64) return false;
    return ((static_cast<std::uint64_t>(mask) >> (n - 1)) & 1U) != 0;
}

// One mask must allow both values; they do not add up. With masks 1 and 2, type 1 and level 2 are
// refused, as neither mask has both bits.
bool Viewer::maySee(std::int16_t userType, std::int16_t managerLevel) const {
    return (maskAllows(userType, visibilityA) && maskAllows(managerLevel, visibilityA)) ||
           (maskAllows(userType, visibilityB) && maskAllows(managerLevel, visibilityB));
}

RosterViews::RosterViews(const Viewer& viewer)
    : viewer_(viewer),
      lists_{
          MemberList({.addUserSort = true,
                      .changeColor = false,
                      .changePic = false,
                      .changeOrder = false}),
          MemberList(
              {.addUserSort = true, .changeColor = true, .changePic = true, .changeOrder = true}),
          MemberList({.addUserSort = false,
                      .changeColor = false,
                      .changePic = false,
                      .changeOrder = false}),
          MemberList(
              {.addUserSort = true, .changeColor = true, .changePic = true, .changeOrder = true})} {
    // The handlers capture `this`, so the object must stay where it was built; copying is deleted
    // for that reason.
    lists_[kMembers].setAcceptHandler(
        [this](const MemberRecord& m, std::size_t n) { return listable(m) && acceptMember(m, n); });
    lists_[kManagers].setAcceptHandler([this](const MemberRecord& m, std::size_t n) {
        return listable(m) && acceptManager(m, n);
    });
    lists_[kMicQueue].setAcceptHandler(
        [this](const MemberRecord& m, std::size_t n) { return listable(m) && acceptQueued(m, n); });
    lists_[kHidden].setAcceptHandler(
        [this](const MemberRecord& m, std::size_t n) { return listable(m) && acceptHidden(m, n); });
    for (std::size_t tab = 0; tab < kTabs; ++tab) {
        const auto which = static_cast<Tab>(tab);
        lists_[tab].setRemovedHandler(
            [this, which](std::int32_t, std::size_t count) { setCaption(which, count); });
        setCaption(which, 0);
    }
}

void RosterViews::attachTo(TUserManage& store) {
    for (MemberList& list : lists_) store.attachView(list);
}

// The new text has to be in place before the resync, since the accept handlers read it through
// matches().
void RosterViews::search(TUserManage& store, std::string_view text) {
    searchText_ = lowerAscii(trimBlanks(text));
    store.resyncViews();
}

// The id is compared as decimal text, so "12" finds member 12 as well as 312 and 4120.
bool RosterViews::matches(const MemberRecord& member) const {
    if (searchText_.empty()) return true;
    if (lowerAscii(trimBlanks(member.nickname)).find(searchText_) != std::string::npos) {
        return true;
    }
    return std::to_string(member.userId).find(searchText_) != std::string::npos;
}

bool RosterViews::listable(const MemberRecord& member) const {
    // Id 0 is no member, a broken record, except for a guest: the room knows guests by their
    // address and lists them with id 0, and a guest sees his own row.
    return member.userId != 0 || viewer_.userId == 0;
}

bool RosterViews::maySeeHidden(const MemberRecord& member) const {
    return viewer_.maySee(member.userType, member.managerLevel);
}

// Unlike the other tabs, this one rewrites its caption on a search mismatch too, with the
// unchanged count.
bool RosterViews::acceptMember(const MemberRecord& member, std::size_t count) {
    if (member.hidden) return false;
    const bool accepted = matches(member);
    setCaption(kMembers, accepted ? count + 1 : count);
    return accepted;
}

// A hidden manager is listed only for himself or for a viewer whose masks allow him.
bool RosterViews::acceptManager(const MemberRecord& member, std::size_t count) {
    if (member.managerLevel <= 0 || !matches(member)) return false;
    if (member.hidden && member.userId != viewer_.userId && !maySeeHidden(member)) return false;
    setCaption(kManagers, count + 1);
    return true;
}

// Neither the search text nor the hidden flag matters here, so the queue stays complete during a
// search.
bool RosterViews::acceptQueued(const MemberRecord& member, std::size_t count) {
    if (member.micState != MemberRecord::kMicQueued) return false;
    setCaption(kMicQueue, count + 1);
    return true;
}

// Others' hidden rows need both bit 9 of the rights (value 512) and a matching visibility mask;
// the viewer's own hidden row needs neither.
bool RosterViews::acceptHidden(const MemberRecord& member, std::size_t count) {
    if (!member.hidden || !matches(member)) return false;
    constexpr int kSeeHiddenRight = 9;
    const bool mayShow = member.userId == viewer_.userId ||
                         (((viewer_.rights >> kSeeHiddenRight) & 1) != 0 && maySeeHidden(member));
    if (!mayShow) return false;
    setCaption(kHidden, count + 1);
    return true;
}

void RosterViews::setCaption(Tab tab, std::size_t count) {
    captions_.at(tab) = std::string(kTabCaptions.at(tab)) + std::to_string(count);
}

}  // namespace kiv
