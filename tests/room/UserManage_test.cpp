/*
 * Exercises the member store by itself: lookup by id, refusal of duplicates, arrival order and the
 * calls it makes to attached views. Members are added by record and then queried by id or
 * position. Recording views write the calls they receive into one shared log, so the order across
 * views can be compared as well as the calls themselves.
 */
#include "room/UserManage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomFakes.h"

namespace kiv {
namespace {

using test::member;

// Keeps a reference to the log, which must therefore outlive the view. The name prefix tells apart
// several views writing to the same log.
class RecordingView : public MemberView {
public:
    explicit RecordingView(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    void addToView(MemberRecord& m) override { log_.push_back(name_ + " add " + id(m)); }
    void removeFromView(std::int32_t userId) override {
        log_.push_back(name_ + " remove " + std::to_string(userId));
    }
    void updateInView(MemberRecord& m) override { log_.push_back(name_ + " update " + id(m)); }
    void repaint() override { log_.push_back(name_ + " repaint"); }

private:
    static std::string id(const MemberRecord& m) { return std::to_string(m.userId); }
    std::string name_;
    std::vector<std::string>& log_;
};

// A refused add is reported by a null result, and the first record keeps its nickname and
// microphone state.
TEST(UserManage, DuplicateIdChangesNothing) {
    TUserManage store;
    MemberRecord first = member(7, "first");
    first.micState = 1;
    ASSERT_NE(store.add(first), nullptr);
    EXPECT_EQ(store.add(member(7, "second")), nullptr);
    EXPECT_EQ(store.count(), 1U);
    EXPECT_EQ(store.find(7)->nickname, "first");
    EXPECT_EQ(store.micState(7), 1);
}

TEST(UserManage, UnknownIdHasNoMicAndNoMembership) {
    TUserManage store;
    // A real guest is present, so the negative answers for 99 come from the failed lookup and not
    // from an empty store.
    MemberRecord guest = member(1, "g");
    guest.userType = MemberRecord::kGuest;
    store.add(guest);
    EXPECT_EQ(store.micState(99), 0);
    EXPECT_FALSE(store.isGuestNonManager(99));
    EXPECT_FALSE(store.isRegisteredNonManager(99));
    EXPECT_EQ(store.find(99), nullptr);
    EXPECT_FALSE(store.remove(99));
}

TEST(UserManage, MembershipTestsLookAtTypeAndManagerLevel) {
    struct Case {
        std::int16_t type;
        std::int16_t level;
        bool guest;
        bool registered;
    };
    // A manager level above 0 rules out both answers, while 0 and -1 count as no manager. Type 5
    // is neither guest nor registered, so the two tests are not opposites.
    const Case cases[] = {{1, 0, true, false}, {1, -1, true, false}, {1, 1, false, false},
                          {2, 0, false, true}, {2, 3, false, false}, {5, 0, false, false}};
    for (const Case& c : cases) {
        TUserManage store;
        MemberRecord m = member(3, "m");
        m.userType = c.type;
        m.managerLevel = c.level;
        store.add(m);
        EXPECT_EQ(store.isGuestNonManager(3), c.guest) << c.type << "/" << c.level;
        EXPECT_EQ(store.isRegisteredNonManager(3), c.registered) << c.type << "/" << c.level;
    }
}

TEST(UserManage, ViewsHearOfChangesInAttachmentOrder) {
    std::vector<std::string> log;
    RecordingView a("a", log);
    RecordingView b("b", log);
    TUserManage store;
    // Added before any view is attached, so the first log lines show that attaching offers the
    // members already there.
    store.add(member(1, "one"));
    store.attachView(a);
    store.attachView(b);
    store.attachView(a);  // already attached: offered nothing again
    EXPECT_EQ(log, (std::vector<std::string>{"a add 1", "b add 1"}));

    log.clear();
    store.add(member(2, "two"));
    EXPECT_TRUE(store.remove(1));
    store.refreshViews();
    store.resyncViews();
    // A refresh asks for one repaint per view, whereas a resync sends an update per stored member.
    // Member 1 was removed before, so only 2 is updated, and it has moved up to position 0.
    EXPECT_EQ(log,
              (std::vector<std::string>{"a add 2", "b add 2", "a remove 1", "b remove 1",
                                        "a repaint", "b repaint", "a update 2", "b update 2"}));
    EXPECT_EQ(store.count(), 1U);
    EXPECT_EQ(store.at(0).userId, 2);
}

TEST(UserManage, KeepsArrivalOrder) {
    TUserManage store;
    // The ids are out of numeric order, so sorting by id would be noticed.
    for (std::int32_t id : {30, 10, 20}) store.add(member(id, "m"));
    EXPECT_EQ(store.at(0).userId, 30);
    EXPECT_EQ(store.at(1).userId, 10);
    EXPECT_EQ(store.at(2).userId, 20);
}

}  // namespace
}  // namespace kiv
