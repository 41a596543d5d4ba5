/*
 * Checks how the roster's derived lists react to what the member store holds. A test sets up the
 * viewer, adds records to the store, and then reads a list's ids and its caption; the store passes
 * changes on to the attached views, so no test touches a list directly. The viewer is shared
 * state: its id, rights and visibility mask decide which records are admitted, so tests change it
 * before adding members.
 */
#include "room/RosterViews.h"

#include <gtest/gtest.h>

#include <vector>

#include "RoomFakes.h"

namespace kiv {
namespace {

using test::member;

// Walks the list by position, so comparing the result checks the order as well as the membership.
std::vector<std::int32_t> ids(const MemberList& list) {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < list.count(); ++i) out.push_back(list.at(i).userId);
    return out;
}

class RosterViewsTest : public ::testing::Test {
protected:
    // The views are built from the viewer before its id is set here, and tests change it again
    // later, so they have to read the viewer live rather than keep a copy of its values. Attaching
    // before anything is added means members reach the views one by one.
    RosterViewsTest() : views(viewer) {
        viewer.userId = 100;
        views.attachTo(store);
    }
    // Manager level 1 puts the record in the manager list too, so one record can test both sort
    // keys.
    MemberRecord withKeys(std::int32_t id, std::uint8_t manageKey, std::uint8_t levelKey) {
        MemberRecord m = member(id, "m" + std::to_string(id));
        m.manageOrder = manageKey;
        m.levelOrder = levelKey;
        m.managerLevel = 1;
        return m;
    }

    Viewer viewer;
    TUserManage store;
    RosterViews views;
};

TEST_F(RosterViewsTest, MemberViewSortsByLevelKeyManagersByManagementKeyThenId) {
    // Level keys give 4 (1), then 3 and 5 (tied at 9, lower id first), then 2 (255). Management
    // keys give 2 and 5 (tied at 1), then 3 (2), then 4 (200). The values 200 and 255 would come
    // first if the bytes were compared as signed.
    store.add(withKeys(5, 1, 9));
    store.add(withKeys(3, 2, 9));
    store.add(withKeys(4, 200, 1));
    store.add(withKeys(2, 1, 255));
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{4, 3, 5, 2}));
    EXPECT_EQ(ids(views.list(RosterViews::kManagers)), (std::vector<std::int32_t>{2, 5, 3, 4}));
}

TEST_F(RosterViewsTest, NegativeIdsSortBeforePositive) {
    store.add(withKeys(1, 0, 0));
    store.add(withKeys(-1, 0, 0));
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{-1, 1}));
}

TEST_F(RosterViewsTest, MicQueueKeepsInsertionOrder) {
    for (std::int32_t id : {9, 3, 7}) {
        // The management key equals the id, so sorting by either would give 3, 7, 9 and fail.
        MemberRecord m = withKeys(id, static_cast<std::uint8_t>(id), 0);
        m.micState = MemberRecord::kMicQueued;
        store.add(m);
    }
    store.add(withKeys(1, 0, 0));  // not queued
    EXPECT_EQ(ids(views.list(RosterViews::kMicQueue)), (std::vector<std::int32_t>{9, 3, 7}));
    EXPECT_EQ(views.caption(RosterViews::kMicQueue), "麦序 /3");
}

TEST_F(RosterViewsTest, SearchMatchesNicknameOrId) {
    store.add(member(51234, "anna"));
    store.add(member(7, "Bob12x"));
    store.add(member(8, "carl"));
    // The blanks around 12 must be trimmed. It then matches inside the id 51234 and inside the
    // nickname Bob12x.
    views.search(store, "  12 ");
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{7, 51234}));
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /2");
    views.search(store, "BOB");
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{7}));
    views.search(store, "");
    EXPECT_EQ(views.list(RosterViews::kMembers).count(), 3U);
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /3");
}

TEST_F(RosterViewsTest, HiddenOwnUserOnlyInHiddenView) {
    MemberRecord own = member(100, "me");
    own.hidden = true;
    own.managerLevel = 1;
    MemberRecord other = member(200, "ghost");
    other.hidden = true;
    other.managerLevel = 1;
    viewer.rights = 1 << 9;  // may see hidden members, but both masks are 0
    store.add(own);
    store.add(other);
    // The own hidden record is kept out of the member list yet appears among hidden members and
    // managers. The other one appears nowhere, because the right alone does not open an empty
    // mask.
    EXPECT_TRUE(ids(views.list(RosterViews::kMembers)).empty());
    EXPECT_EQ(ids(views.list(RosterViews::kHidden)), (std::vector<std::int32_t>{100}));
    EXPECT_EQ(ids(views.list(RosterViews::kManagers)), (std::vector<std::int32_t>{100}));
    EXPECT_EQ(views.caption(RosterViews::kHidden), "隐身 /1");
}

TEST_F(RosterViewsTest, VisibilityMasksLetHiddenMembersShow) {
    viewer.rights = 1 << 9;
    // Type 2 maps to bit 1, value 2, which is set in 0b11.
    viewer.visibilityA = 0b11;  // types/levels 1 and 2
    MemberRecord other = member(200, "ghost");
    other.hidden = true;
    other.userType = 2;
    other.managerLevel = 0;
    store.add(other);
    EXPECT_EQ(ids(views.list(RosterViews::kHidden)), (std::vector<std::int32_t>{200}));
}

TEST_F(RosterViewsTest, CaptionsCountRemainingNodesOnRemoval) {
    store.add(member(1, "a"));
    store.add(member(2, "b"));
    store.remove(1);
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /1");
    EXPECT_EQ(views.caption(RosterViews::kManagers), "管理 /0");
}

// With a viewer whose id is 100, a record with id 0 is refused even when its manager level would
// qualify it. A search must also take out rows admitted earlier: five goes and six stays.
TEST_F(RosterViewsTest, IdZeroNeverEntersAViewAndResyncDropsRefused) {
    MemberRecord zero = member(0, "zero");
    zero.managerLevel = 1;
    store.add(zero);
    store.add(member(5, "five"));
    store.add(member(6, "six"));
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{5, 6}));
    EXPECT_TRUE(ids(views.list(RosterViews::kManagers)).empty());
    views.search(store, "six");
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /1");
}

TEST_F(RosterViewsTest, AGuestSeesHisOwnRowThoughGuestsHaveNoId) {
    // Now id 0 equals the viewer's own id, which lifts the refusal of id 0.
    viewer.userId = 0;
    store.add(member(0, "游客"));
    store.add(member(5, "five"));
    EXPECT_EQ(ids(views.list(RosterViews::kMembers)), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /2");
    store.remove(0);
    EXPECT_EQ(views.caption(RosterViews::kMembers), "用户 /1");
}

// A value of 0 or below passes once the mask is positive. A value n from 1 up needs bit n-1: 3
// needs 4, which the mask has, while 2 needs 2, which it lacks. 65 would ask for bit 64 and is
// refused.
TEST(MaskAllows, FollowsTheBitRule) {
    EXPECT_FALSE(maskAllows(1, 0));
    EXPECT_FALSE(maskAllows(0, -1));
    EXPECT_TRUE(maskAllows(0, 4));
    EXPECT_TRUE(maskAllows(-3, 4));
    EXPECT_TRUE(maskAllows(3, 4));
    EXPECT_FALSE(maskAllows(2, 4));
    EXPECT_FALSE(maskAllows(65, 4));
}

}  // namespace
}  // namespace kiv
