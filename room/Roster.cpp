#include "room/Roster.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "room/texts.h"

namespace kiv {
namespace {

constexpr std::size_t kEnteredId = 8;
constexpr std::size_t kEnteredRecord = 20;
constexpr std::size_t kPlainRecord = 20;
constexpr std::size_t kPlainId = 142;
constexpr std::size_t kListCount = 20;
constexpr std::size_t kListRecords = 24;
constexpr std::size_t kLeftId = 8;
constexpr std::size_t kLeftNickname = 20;
constexpr std::size_t kPlainLeftId = 16;
constexpr std::size_t kPlainLeftNickname = 22;
constexpr std::size_t kNicknameMax = 30;

std::span<const std::uint8_t> tail(std::span<const std::uint8_t> record, std::size_t offset) {
    return offset < record.size() ? record.subspan(offset) : std::span<const std::uint8_t>{};
}

void eraseId(std::vector<std::int32_t>& ids, std::int32_t userId) {
    std::erase(ids, userId);
}

}  // namespace

Roster::Roster(TUserManage& store, RosterViews& views, const Viewer& viewer, RoomView& view,
               Setup setup)
    : store_(store), views_(views), viewer_(viewer), view_(view), setup_(std::move(setup)) {}

void Roster::memberEntered(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    if (reader.getI32(kEnteredId) == viewer_.userId) return;
    const MemberRecord member = MemberRecord::fromMessage(tail(record, kEnteredRecord));
    store_.add(member);
    entryNotice(member, true);
    views_.list(RosterViews::kMembers).repaint();
}

void Roster::memberEnteredPlain(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    if (reader.getI32(kPlainId) == viewer_.userId) return;
    const MemberRecord member = MemberRecord::fromMessage(tail(record, kPlainRecord));
    store_.add(member);
    view_.enterLine(ChatPane::Public, member.userId, member.nickname);
}

void Roster::memberList(std::span<const std::uint8_t> record) {
    forEachListed(record, [this](const MemberRecord& member) { addListed(member, true); });
    views_.list(RosterViews::kMembers).repaint();
}

void Roster::memberListQuiet(std::span<const std::uint8_t> record) {
    forEachListed(record, [this](const MemberRecord& member) { store_.add(member); });
    views_.list(RosterViews::kMembers).repaint();
}

// The records of a member list, as far as whole ones arrived: a count past the end never
// leads the reading beyond the received bytes.
void Roster::forEachListed(std::span<const std::uint8_t> record,
                           const std::function<void(const MemberRecord&)>& take) {
    const RecordReader reader(record);
    const auto count = static_cast<std::size_t>(std::max(0, reader.getI32(kListCount)));
    const std::size_t whole = reader.wholeEntries(kListRecords, MemberRecord::kBytes, count);
    for (std::size_t i = 0; i < whole; ++i) {
        take(MemberRecord::fromMessage(
            record.subspan(kListRecords + i * MemberRecord::kBytes, MemberRecord::kBytes)));
    }
}

void Roster::memberLeft(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    const std::int32_t userId = reader.getI32(kLeftId);
    const std::string nickname = stripAngleBrackets(reader.getSs(kLeftNickname, kNicknameMax));
    const MemberRecord* member = store_.find(userId);
    if (member != nullptr && visibleToViewer(*member)) {
        view_.leaveLine(ChatPane::Public, userId, nickname);
    }
    forget(userId);
    views_.list(RosterViews::kMembers).repaint();
}

void Roster::memberLeftPlain(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    const std::int32_t userId = reader.getI32(kPlainLeftId);
    const std::string nickname =
        stripAngleBrackets(reader.getSs(kPlainLeftNickname, kNicknameMax));
    view_.leaveLine(ChatPane::Public, userId, nickname);
    forget(userId);
}

void Roster::addListed(const MemberRecord& member, bool withNotice) {
    store_.add(member);
    if (withNotice) entryNotice(member, false);
    if (member.micState == MemberRecord::kMicPublic &&
        std::ranges::find(micHolders_, member.userId) == micHolders_.end()) {
        micHolders_.push_back(member.userId);
    }
    if (member.managerLevel == MemberRecord::kTemporaryManager &&
        std::ranges::find(temporaryManagers_, member.userId) == temporaryManagers_.end()) {
        temporaryManagers_.push_back(member.userId);
    }
}

void Roster::entryNotice(const MemberRecord& member, bool entering) {
    if (!visibleToViewer(member)) return;
    const std::string title(trimBlanks(member.levelTitle));
    const std::string picture(trimBlanks(member.levelPicture));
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
        const std::string texts[] = {std::string(), title, member.nickname, id};
        view_.rawLine(ChatPane::Public, fillFormat(kAlreadyInRoom, texts));
        return;
    }
    const std::string texts[] = {levelPictureHtml(picture), title,
                                 "link[ UserInfo:" + id + "]", member.nickname + "(" + id + ")"};
    view_.rawLine(ChatPane::Public, fillFormat(*format, texts));
}

std::string Roster::levelPictureHtml(std::string_view levelPicture) const {
    const std::filesystem::path file =
        setup_.programFolder / "Picture" / "Rate" / (std::string(levelPicture) + ".gif");
    const bool exists =
        setup_.fileExists ? setup_.fileExists(file) : std::filesystem::exists(file);
    return exists ? "<img src=\"" + file.string() + "\">" : std::string();
}

bool Roster::visibleToViewer(const MemberRecord& member) const {
    return !member.hidden || views_.maySeeHidden(member);
}

void Roster::forget(std::int32_t userId) {
    store_.remove(userId);
    eraseId(micHolders_, userId);
    eraseId(temporaryManagers_, userId);
}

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
