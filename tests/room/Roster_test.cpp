/*
 * Feeds hand-built room messages to the roster and checks the stored members, the derived lists
 * and the chat lines that result. Entries and member lists put records in the store, which updates
 * the attached views, while notices go to a fake room view that records them. Leaving messages
 * take the same path in reverse. Several tests depend on the order: a member has to be entered
 * before its departure can be announced.
 */
#include "room/Roster.h"

#include <gtest/gtest.h>

#include "RoomFakes.h"

namespace kiv {
namespace {

using test::Bytes;
using test::member;
using test::message;
using test::putMember;

// The fixture's viewer has this id, so a record carrying it counts as the user's own.
constexpr std::int32_t kOwnId = 100;

class RosterTest : public ::testing::Test {
protected:
    // The format lookup knows the single key vip and the file check always fails, so results do
    // not depend on the disk. The roster is declared last because it is built from the store,
    // views, viewer and room view.
    RosterTest()
        : views(viewer),
          roster(store, views, viewer, view,
                 {.levelFormat = [](std::string_view level) -> std::optional<std::string> {
                      if (level == "vip") return "[%s|%s|%s|%s]";
                      return std::nullopt;
                  },
                  .fileExists = [](const std::filesystem::path&) { return false; },
                  .programFolder = "/prog"}) {
        viewer.userId = kOwnId;
        views.attachTo(store);
    }
    // Entry layout: the id at offset 8 and the whole record from offset 20.
    static Bytes entered(const MemberRecord& m) {
        Bytes bytes = message(8041, 20 + MemberRecord::kBytes);
        test::Fill(bytes).putI32(8, m.userId);
        putMember(bytes, 20, m);
        return bytes;
    }
    // This message carries just an id and a nickname. Anything else about the leaving member, such
    // as being hidden, has to come from the stored record.
    static Bytes left(std::int32_t id, std::string_view nickname) {
        Bytes bytes = message(8016, 51);
        test::Fill writer(bytes);
        writer.putI32(8, id);
        writer.putSs(20, 30, nickname);
        return bytes;
    }

    Viewer viewer;
    TUserManage store;
    RosterViews views;
    test::FakeRoomView view;
    Roster roster;
};

TEST_F(RosterTest, SecondEntryKeepsRecordButShowsNoticeAgain) {
    MemberRecord first = member(7, "<i>amy");
    // Neither VIP nor the padded vip equals the lookup key as written, so finding the format
    // depends on normalising the text first.
    first.levelTitle = "VIP";
    first.levelPicture = " vip ";
    roster.memberEntered(entered(first));
    MemberRecord again = first;
    again.nickname = "changed";
    roster.memberEntered(entered(again));
    // Angle brackets are dropped but the text between them stays, turning <i>amy into iamy. The
    // stored name survives the second entry, while the second notice uses the name that just
    // arrived.
    EXPECT_EQ(store.find(7)->nickname, "iamy");
    ASSERT_EQ(view.lines.size(), 2U);
    EXPECT_EQ(view.lines[0].text, "[|VIP|link[ UserInfo:7]|iamy(7)]");
    EXPECT_EQ(view.lines[1].text, "[|VIP|link[ UserInfo:7]|changed(7)]");
    EXPECT_EQ(view.lines[0].pane, ChatPane::Public);
}

TEST_F(RosterTest, OwnEntryMessageIsIgnored) {
    roster.memberEntered(entered(member(kOwnId, "me")));
    EXPECT_EQ(store.count(), 0U);
    EXPECT_TRUE(view.lines.empty());
}

// Guests share id 0, so a departure with id 0 does not say which guest left. Removing by id alone
// would delete the viewer's own row.
TEST_F(RosterTest, AnotherGuestLeavingKeepsAGuestsOwnRow) {
    viewer.userId = 0;
    Bytes list = message(20121, 24 + MemberRecord::kBytes);
    test::Fill(list).putI32(20, 1);
    putMember(list, 24, member(0, "游客"));
    roster.memberList(list);
    ASSERT_EQ(views.list(RosterViews::kMembers).count(), 1U);
    roster.memberLeft(left(0, "游客"));
    EXPECT_EQ(views.list(RosterViews::kMembers).count(), 1U);
    EXPECT_NE(store.find(0), nullptr);
}

TEST_F(RosterTest, UnknownLevelEntersWithPlainLine) {
    roster.memberEntered(entered(member(8, "bo")));
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].kind, "enter");
    EXPECT_EQ(view.lines[0].text, "bo(8)");
}

TEST_F(RosterTest, MemberListShowsWhoIsThereAndStopsAtItsEnd) {
    MemberRecord own = member(kOwnId, "me");
    own.levelTitle = "VIP";
    own.levelPicture = "vip";
    MemberRecord other = member(9, "zed");
    other.levelTitle = "VIP";
    other.levelPicture = "vip";
    other.micState = MemberRecord::kMicPublic;
    other.managerLevel = MemberRecord::kTemporaryManager;
    // Records start at offset 24, after the count at 20. Two whole records fit, and the 50 bytes
    // left over must not produce a third member, so reading is bounded by the message length as
    // well as by the count.
    Bytes list = message(20121, 24 + 2 * MemberRecord::kBytes + 50);
    test::Fill(list).putI32(20, 1000);  // claims far more than arrived
    putMember(list, 24, own);
    putMember(list, 24 + MemberRecord::kBytes, other);
    roster.memberList(list);
    EXPECT_EQ(store.count(), 2U);
    ASSERT_EQ(view.lines.size(), 2U);
    // The own record yields a private welcome instead of the notice that someone is in the room.
    EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
    EXPECT_EQ(view.lines[0].text, "【系统】:|您是VIP,欢迎进入本房间！|");
    EXPECT_NE(view.lines[1].text.find("【提示】： VIP zed(9) 在房间"), std::string::npos);
    EXPECT_EQ(roster.micHolders(), (std::vector<std::int32_t>{9}));
    EXPECT_EQ(roster.temporaryManagers(), (std::vector<std::int32_t>{9}));
}

TEST_F(RosterTest, QuietListAddsWithoutLines) {
    Bytes list = message(20123, 24 + MemberRecord::kBytes);
    test::Fill(list).putI32(20, 1);
    putMember(list, 24, member(9, "zed"));
    roster.memberListQuiet(list);
    EXPECT_EQ(store.count(), 1U);
    EXPECT_TRUE(view.lines.empty());
}

TEST_F(RosterTest, NegativeCountReadsNothing) {
    Bytes list = message(20121, 24 + MemberRecord::kBytes);
    // A full record follows the count, so an empty store proves that -5 is neither ignored nor
    // turned into a huge unsigned number.
    test::Fill(list).putI32(20, -5);
    putMember(list, 24, member(9, "zed"));
    roster.memberList(list);
    EXPECT_EQ(store.count(), 0U);
}

TEST_F(RosterTest, LeavingMemberIsAnnouncedAndForgotten) {
    roster.memberEntered(entered(member(7, "amy")));
    roster.memberLeft(left(7, "a<b>my"));
    EXPECT_EQ(store.count(), 0U);
    EXPECT_EQ(views.list(RosterViews::kMembers).count(), 0U);
    EXPECT_EQ(view.lines.back().kind, "leave");
    // The line uses the name from the leaving message, stripped of angle brackets, not the stored
    // amy.
    EXPECT_EQ(view.lines.back().text, "abmy(7)");
}

// The leaving message has no hidden flag, so the roster must consult the stored record before it
// is gone, or the departure would be announced.
TEST_F(RosterTest, HiddenMemberComesAndGoesSilently) {
    MemberRecord ghost = member(7, "ghost");
    ghost.hidden = true;
    roster.memberEntered(entered(ghost));
    roster.memberLeft(left(7, "ghost"));
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(store.count(), 0U);
}

TEST_F(RosterTest, UnknownMemberLeavingShowsNothing) {
    roster.memberLeft(left(55, "nobody"));
    EXPECT_TRUE(view.lines.empty());
}

// Here the entry repeats the id at 142, after the record, and the departure has its id at 16 and
// name at 22, against 8 and 20 in the other pair. Reading with the wrong offsets would miss member
// 7 and leave it in the store.
TEST_F(RosterTest, PlainNoticesUseTheirOwnOffsets) {
    Bytes in = message(20016, 146);
    putMember(in, 20, member(7, "amy"));
    test::Fill(in).putI32(142, 7);
    roster.memberEnteredPlain(in);
    Bytes out = message(20017, 53);
    test::Fill writer(out);
    writer.putI32(16, 7);
    writer.putSs(22, 30, "amy");
    roster.memberLeftPlain(out);
    ASSERT_EQ(view.lines.size(), 2U);
    EXPECT_EQ(view.lines[0].kind, "enter");
    EXPECT_EQ(view.lines[1].kind, "leave");
    EXPECT_EQ(store.count(), 0U);
}

TEST_F(RosterTest, TruncatedEntryStillSafe) {
    // Only 10 bytes of the record, offsets 20 to 29, are present. The member is still stored under
    // id 7, and the nickname that never arrived reads as empty.
    Bytes bytes = message(8041, 30);
    test::Fill(bytes).putI32(8, 7);
    bytes[20] = 7;
    roster.memberEntered(bytes);
    EXPECT_EQ(store.find(7)->nickname, "");
}

// Texts are used up from left to right, and %d takes a text just as %s does. A fifth conversion
// with four texts becomes empty, leaving two spaces, and a lone percent sign at the end is kept.
TEST(RosterFormat, FillsConversionsInOrder) {
    const std::string texts[] = {"a", "b", "c", "d"};
    EXPECT_EQ(Roster::fillFormat("%s-%s %s(%d)", texts), "a-b c(d)");
    EXPECT_EQ(Roster::fillFormat("%s %s %s %s %s 100%", texts), "a b c d  100%");
}

}  // namespace
}  // namespace kiv
