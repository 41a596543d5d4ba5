/*
 * Turns the server's member messages into changes of the shared member store and into the chat
 * lines that go with them. Each handler parses its record, then adds or forgets members, and asks
 * the room view for a line where a notice is due. Members of the noisy list and of the list after
 * a re-entry pass through addListed(), which also collects the ids of mic holders and temporary
 * managers; departures pass through forget(), which clears all three places together.
 */
#include "room/Roster.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "protocol/RoomMessages.h"
#include "room/texts.h"

namespace kiv {
namespace {

void eraseId(std::vector<std::int32_t>& ids, std::int32_t userId) {
    std::erase(ids, userId);
}

}  // namespace

Roster::Roster(TUserManage& store, RosterViews& views, const Viewer& viewer, RoomView& view,
               Setup setup)
    : store_(store), views_(views), viewer_(viewer), view_(view), setup_(std::move(setup)) {}

void Roster::memberEntered(std::span<const std::uint8_t> record) {
    const MemberEntered entered = readMemberEntered(record);
    if (idValue(entered.userId) == viewer_.userId) return;
    store_.add(entered.member);
    entryNotice(entered.member, true);
    views_.list(RosterViews::kMembers).repaint();
}

void Roster::memberEnteredPlain(std::span<const std::uint8_t> record) {
    const MemberEntered entered = readMemberEnteredNotice(record);
    if (idValue(entered.userId) == viewer_.userId) return;
    const MemberRecord& member = entered.member;
    store_.add(member);
    view_.enterLine(ChatPane::Public, member.userId, member.nickname);
}

void Roster::memberList(std::span<const std::uint8_t> record) {
    for (const MemberRecord& member : readMemberList(record)) addListed(member, true);
    views_.list(RosterViews::kMembers).repaint();
}

void Roster::memberListQuiet(std::span<const std::uint8_t> record) {
    for (const MemberRecord& member : readMemberList(record)) store_.add(member);
    views_.list(RosterViews::kMembers).repaint();
}

// Ids to drop are gathered first and forgotten afterwards, because removing a row while walking
// the store by index could skip the row that moves into its place.
void Roster::memberListAgain(std::span<const std::uint8_t> record) {
    const std::vector<MemberRecord> listed = readMemberList(record);
    std::vector<std::int32_t> gone;
    for (std::size_t i = 0; i < store_.count(); ++i) {
        const std::int32_t userId = store_.at(i).userId;
        const bool stays = std::ranges::any_of(
            listed, [&](const MemberRecord& member) { return member.userId == userId; });
        if (!stays) gone.push_back(userId);
    }
    for (const std::int32_t userId : gone) forget(userId);
    for (const MemberRecord& member : listed) addListed(member, false);
    views_.list(RosterViews::kMembers).repaint();
}

// The lookup has to come before forget(): whether a line is shown depends on the stored record's
// hidden flag, type and level. A member the store does not know leaves without a line.
void Roster::memberLeft(std::span<const std::uint8_t> record) {
    const MemberLeft left = readMemberLeft(record);
    const std::int32_t userId = idValue(left.userId);
    const MemberRecord* member = store_.find(userId);
    if (member != nullptr && visibleToViewer(*member)) {
        view_.leaveLine(ChatPane::Public, userId, left.nickname);
    }
    forget(userId);
    views_.list(RosterViews::kMembers).repaint();
}

// Shows the line without consulting the store, so an unknown or hidden member gets one too.
void Roster::memberLeftPlain(std::span<const std::uint8_t> record) {
    const MemberLeft left = readMemberLeftNotice(record);
    const std::int32_t userId = idValue(left.userId);
    view_.leaveLine(ChatPane::Public, userId, left.nickname);
    forget(userId);
}

void Roster::addListed(const MemberRecord& member, bool withNotice) {
    store_.add(member);
    if (withNotice) entryNotice(member, false);
    // The search before each push keeps an id in the list at most once, even when a later list
    // names the same member again.
    if (member.micState == MemberRecord::kMicPublic &&
        std::ranges::find(micHolders_, member.userId) == micHolders_.end()) {
        micHolders_.push_back(member.userId);
    }
    if (member.managerLevel == MemberRecord::kTemporaryManager &&
        std::ranges::find(temporaryManagers_, member.userId) == temporaryManagers_.end()) {
        temporaryManagers_.push_back(member.userId);
    }
}

// `entering` is true for a fresh arrival and false for someone a list names. Without a level
// format an arrival still gets the plain enter line, while a listed member gets none. The viewer's
// own level goes to the private pane.
void Roster::entryNotice(const MemberRecord& member, bool entering) {
    if (!visibleToViewer(member)) return;
    const std::string title(trimBlanks(member.levelTitle));
    const std::string picture(trimBlanks(member.levelPicture));
    // Calling an empty std::function throws, so a missing lookup is treated like an unknown level.
    const std::optional<std::string> format =
        setup_.levelFormat ? setup_.levelFormat(picture) : std::nullopt;
    if (!format) {
        if (entering) view_.enterLine(ChatPane::Public, member.userId, member.nickname);
        return;
    }
    const std::string id = std::to_string(member.userId);
    if (member.userId == viewer_.userId) {
        view_.systemLine(ChatPane::Private, 0, kSystemTitleShort,
                         std::string(kOwnLevelOpen) + title + std::string(kOwnLevelClose), {});
        return;
    }
    if (!entering) {
        // The order of the texts is the order of the conversions in the format; the empty first
        // text uses up the first conversion, so the title lands in the second.
        const std::string texts[] = {std::string(), title, member.nickname, id};
        view_.rawLine(ChatPane::Public, fillFormat(kAlreadyInRoom, texts));
        return;
    }
    // For nickname Ann with id 12 the last two texts are "link[ UserInfo:12]" and "Ann(12)".
    const std::string texts[] = {levelPictureHtml(picture), title, "link[ UserInfo:" + id + "]",
                                 member.nickname + "(" + id + ")"};
    view_.rawLine(ChatPane::Public, fillFormat(*format, texts));
}

// A missing picture file gives an empty text, which still takes its place in the format, so the
// later texts do not shift.
std::string Roster::levelPictureHtml(std::string_view levelPicture) const {
    const std::filesystem::path file =
        setup_.programFolder / "Picture" / "Rate" / (std::string(levelPicture) + ".gif");
    const bool exists = setup_.fileExists ? setup_.fileExists(file) : std::filesystem::exists(file);
    return exists ? "<img src=\"" + file.string() + "\">" : std::string();
}

bool Roster::visibleToViewer(const MemberRecord& member) const {
    return !member.hidden || views_.maySeeHidden(member);
}

void Roster::forget(std::int32_t userId) {
    // Every guest is id 0 to the others: another guest's leaving keeps a guest's own row.
    if (userId == 0 && viewer_.userId == 0) return;
    store_.remove(userId);
    eraseId(micHolders_, userId);
    eraseId(temporaryManagers_, userId);
}

// With the single text "a", "%s (%d) 5%" becomes "a () 5%": the second conversion finds no text,
// and the last % has nothing after it and is copied. There is no escape, so "%%s" gives "%a".
// Inserted texts are not scanned again, so a nickname containing %s stays as it is.
std::string Roster::fillFormat(std::string_view format, std::span<const std::string> texts) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const bool conversion = format[i] == '%' && i + 1 < format.size() &&
                                (format[i + 1] == 's' || format[i + 1] == 'd');
        if (!conversion) {
            out += format[i];
            continue;
        }
        if (next < texts.size()) out += texts[next];
        ++next;
        ++i;
    }
    return out;
}

}  // namespace kiv
