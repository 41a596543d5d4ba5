// The server's mic rules on virtual time, with the room server's side played by a fake host.
#include "server/MicBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fake host knows only this room number. Any other id gets a null member and no rules, as if
// the room did not exist.
constexpr std::int32_t kRoom = 1001;
constexpr std::int32_t kBoss = 10;   // a manager with both mic rights, level 2
constexpr std::int32_t kPeer = 11;   // a manager with both rights at level 0
constexpr std::int32_t kPlain = 12;  // no rights
constexpr std::int32_t kAnn = 21;
constexpr std::int32_t kBob = 22;
constexpr std::int32_t kCid = 23;
constexpr std::int32_t kDee = 24;
constexpr std::int32_t kGuestUser = 30;  // a member of the guest type
// One bit for each kind from 1 to 6, with kind k at bit k - 1. So kind 2 is 1 << 1 = 0b000010, the
// mask the first test gives kAnn to leave her that kind alone.
constexpr std::int32_t kAllMicKinds = 0b111111;
// The two bits in the member's rights that the manager actions in these tests depend on. A member
// made with rights 0, such as kPlain, is refused for putting on, forcing off, adding time and
// reordering.
constexpr std::int32_t kMicRights = (1 << 11) | (1 << 16);

// Stands in for the room server and keeps what the board sends, so that a test can read it
// afterwards. The board also writes its state into the member records held here, which is why
// tests look at micState, queuePosition and micTimeAllowedMs in `members`.
class FakeHost : public MicHost {
public:
    // The pointer leads into the map node itself, so what the board writes through it is seen by
    // the test. Nodes of a std::map stay put when others are added, but erasing a member ends the
    // life of his pointer.
    MemberRecord* micMember(std::int32_t roomId, std::int32_t userId) override {
        if (roomId != kRoom) return nullptr;
        const auto found = members.find(userId);
        return found == members.end() ? nullptr : &found->second;
    }
    void sendToMember(std::int32_t, std::int32_t userId,
                      std::span<const std::uint8_t> record) override {
        // The span is only a view of the caller's bytes, so they are copied to outlast the call.
        sent.emplace_back(userId, Bytes(record.begin(), record.end()));
    }
    void broadcastToRoom(std::int32_t, std::span<const std::uint8_t> record) override {
        broadcasts.emplace_back(record.begin(), record.end());
    }
    // Returns the rules as they stand at the moment of the call. Tests change host.rules between
    // two actions and expect the next action to follow the new values.
    std::optional<MicRoomRules> micRules(std::int32_t roomId) override {
        if (roomId != kRoom) return std::nullopt;
        return rules;
    }

    std::map<std::int32_t, MemberRecord> members;
    std::vector<std::pair<std::int32_t, Bytes>> sent;
    std::vector<Bytes> broadcasts;
    // Defaults for each test: three public mics and no automatic queue. The one-minute turn has no
    // effect until autoQueue is set, as the test of unlimited mic time shows.
    MicRoomRules rules{
        .publicMics = 3, .barsRegistered = false, .autoQueue = false, .turnMinutes = 1};
};

// Grants and revocations go into one list, so their order relative to each other can be checked
// and not just their number.
class RecordingGrants : public MediaGrants {
public:
    MediaEndpoint endpointFor(std::int32_t, std::int32_t userId) override {
        // Each user gets an address of his own, so a test can tell whose endpoint was sent. User
        // 21 gets 0x0A000000 + 21 = 0x0A000015.
        return {0x0A000000U + static_cast<std::uint32_t>(userId), 9000};
    }
    void granted(std::int32_t, std::int32_t userId, std::uint8_t kind) override {
        // std::to_string takes the small kind as a number, not as a character, so kind 1 for user
        // 21 reads "grant 21 1".
        events.push_back("grant " + std::to_string(userId) + " " + std::to_string(kind));
    }
    void revoked(std::int32_t, std::int32_t userId) override {
        events.push_back("revoke " + std::to_string(userId));
    }
    std::vector<std::string> events;
};

class MicBoardTest : public ::testing::Test {
protected:
    // kBoss and kPeer both end at level 2, which the cases about equal levels rely on. The others
    // are at level 0, and only kGuestUser has the guest type.
    MicBoardTest() {
        member(kBoss, 2, 2, kMicRights);
        member(kPeer, 2, 2, kMicRights).managerLevel = 2;
        member(kPlain, 2, 0, 0);
        for (std::int32_t id : {kAnn, kBob, kCid, kDee}) member(id, 2, 0, 0);
        member(kGuestUser, MemberRecord::kGuest, 0, 0);
    }
    // Makes the member, or sets an existing one anew, and returns the stored record so that the
    // caller can change it further. All six mic kinds are allowed at first; a test that needs
    // fewer narrows micRights itself.
    MemberRecord& member(std::int32_t id, std::int16_t userType, std::int16_t level,
                         std::int32_t rights) {
        MemberRecord& record = host.members[id];
        record.userId = id;
        record.nickname = "m" + std::to_string(id);
        record.userType = userType;
        record.managerLevel = level;
        record.rights = rights;
        record.micRights = kAllMicKinds;
        return record;
    }
    // The last record of `code` sent to `userId`, if any.
    std::optional<Bytes> lastTo(std::int32_t userId, std::int32_t code) const {
        // Searches from the newest record back, so an older answer with the same code cannot hide
        // the latest one.
        for (auto it = host.sent.rbegin(); it != host.sent.rend(); ++it) {
            if (it->first == userId && recordCommand(it->second) == code) return it->second;
        }
        return std::nullopt;
    }
    // Gives copies in the order of sending: back() is the newest record of this code and at(0) the
    // first since host.broadcasts was last cleared.
    std::vector<Bytes> broadcasts(std::int32_t code) const {
        std::vector<Bytes> found;
        for (const Bytes& record : host.broadcasts)
            if (recordCommand(record) == code) found.push_back(record);
        return found;
    }
    // Runs one request and turns the reply into a number. An explicit answer gives its own result;
    // without one, a grant to send media counts as 0, and -100 means that neither came. Earlier
    // records are dropped first, or an old answer could pass for this one.
    std::int32_t takeResult(std::int32_t userId, std::uint8_t kind) {
        host.sent.clear();
        board.take(kRoom, userId, {kind, 0, 0});
        if (const auto answer = lastTo(userId, cmd::kMicRequestAnswer))
            return readMicRequestAnswer(*answer).result;
        return lastTo(userId, cmd::kMediaSendingGranted) ? 0 : -100;
    }
    // Every member holds one place at most, and the records say the same as the board.
    void expectOnePlaceEach() const {
        // Counts mic holders and queued members together, so someone who is both on a mic and in
        // the queue shows up with a count of 2.
        std::map<std::int32_t, int> places;
        for (const MicEntry& entry : board.entries(kRoom)) ++places[idValue(entry.memberId)];
        for (const std::int32_t id : board.queue(kRoom)) ++places[id];
        for (const auto& [id, count] : places) EXPECT_EQ(count, 1) << "member " << id;
        // micState in the host's record is a second copy of what the board knows. The two must
        // agree after each action, also for members who hold nothing.
        for (const auto& [id, record] : host.members)
            EXPECT_EQ(record.micState, board.kindOf(kRoom, id)) << "member " << id;
        // Mics beyond the room's count must stay empty. With publicMics at 1, the check starts at
        // index 1 and runs to the last one the board can have.
        for (int mic = host.rules.publicMics; mic < MicBoard::kMaxPublicMics; ++mic)
            EXPECT_EQ(board.publicHolder(kRoom, mic), std::nullopt);
    }

    // The board is built from the loop and the host, so it has to be declared after both. Members
    // are destroyed in reverse order, so it also goes before them.
    ManualEventLoop loop{1000};
    FakeHost host;
    MicBoard board{loop, host};
};

// Kinds 7 and 255 have no bit in the mask and must be refused like a kind that is known but not
// allowed. Kind 0 asks to leave, which is kSameState for someone who holds nothing. User ids 999
// and 0 are not in the host's map, so the board finds no member and takes no mic for them.
TEST_F(MicBoardTest, TakingAMicNeedsTheKindsRightAndAKnownKind) {
    host.members[kAnn].micRights = 0b000010;  // the open private mic only
    EXPECT_EQ(takeResult(kAnn, 1), mic_request_result::kNoRight);
    EXPECT_EQ(takeResult(kAnn, 7), mic_request_result::kNoRight);
    EXPECT_EQ(takeResult(kAnn, 255), mic_request_result::kNoRight);
    EXPECT_EQ(takeResult(kAnn, 2), 0);
    EXPECT_EQ(readSendingGranted(*lastTo(kAnn, cmd::kMediaSendingGranted)).kind, 2);
    EXPECT_EQ(takeResult(kAnn, 2), mic_request_result::kSamePrivate);
    EXPECT_EQ(takeResult(kBob, 0), mic_request_result::kSameState);  // nothing to leave
    EXPECT_EQ(board.kindOf(kRoom, kBob), 0);
    board.take(kRoom, 999, {1, 0, 0});  // not present: nothing happens
    board.take(kRoom, 0, {1, 0, 0});
    EXPECT_EQ(board.publicHolder(kRoom, 0), std::nullopt);
    expectOnePlaceEach();
}

// kAnn and kBoss have the same user type and differ in level and rights, so it is his standing as
// a manager that gets kBoss past the bar.
TEST_F(MicBoardTest, TheRegisteredBarSparesManagers) {
    host.rules.barsRegistered = true;
    EXPECT_EQ(takeResult(kAnn, 1), mic_request_result::kNoRight);
    EXPECT_EQ(takeResult(kAnn, 2), 0);  // private mics stay open to them
    EXPECT_EQ(takeResult(kBoss, 1), 0);
    EXPECT_EQ(takeResult(kGuestUser, 1), 0);  // the bar is for registered users
}

// Free public mics are filled from index 0 up. Once they are taken, autoQueue decides whether a
// further request is refused or becomes a place in the queue.
TEST_F(MicBoardTest, PublicMicsFollowTheRoomsCountAndTheQueueSetting) {
    host.rules.publicMics = 2;
    EXPECT_EQ(takeResult(kAnn, 1), 0);
    EXPECT_EQ(takeResult(kBob, 1), 0);
    EXPECT_EQ(takeResult(kCid, 1), mic_request_result::kMicsFullNoQueue);
    EXPECT_EQ(takeResult(kAnn, 1), mic_request_result::kSameState);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kAnn);
    EXPECT_EQ(board.publicHolder(kRoom, 1), kBob);
    host.rules.autoQueue = true;
    EXPECT_EQ(takeResult(kCid, 1), mic_request_result::kQueuedInstead);
    // A member who already waits gets the same answer whether he asks for a public mic or for the
    // queue, and is not entered a second time.
    EXPECT_EQ(takeResult(kCid, 1), mic_request_result::kAlreadyQueued);
    EXPECT_EQ(takeResult(kCid, 6), mic_request_result::kAlreadyQueued);
    EXPECT_EQ(board.queue(kRoom), std::vector<std::int32_t>{kCid});
    EXPECT_EQ(host.members[kCid].queuePosition, 0);
    // Joining the queue is announced with the same record as taking a mic, with 6 as the new kind.
    const MicTaken taken = readMicTaken(broadcasts(cmd::kMemberTookMic).back());
    EXPECT_EQ(taken.newKind, 6);
    EXPECT_EQ(idValue(taken.memberId), kCid);
    expectOnePlaceEach();

    host.rules.publicMics = 0;  // a room without public mics
    EXPECT_EQ(takeResult(kDee, 1), mic_request_result::kQueuedInstead);
}

TEST_F(MicBoardTest, PutOnByRightAndLevel) {
    using namespace put_on_mic_result;
    // The cases share one board and their order matters. kCid takes the first of three mics here,
    // kAnn gets the second and kBob the third, so kDee, the last case, finds them full. The
    // refused cases between them use up no mic.
    board.take(kRoom, kCid, {1, 0, 0});
    const struct {
        std::int32_t manager;
        std::int32_t member;
        std::int32_t result;
    } cases[] = {
        {kPlain, kAnn, kNoRight},        {kBoss, 999, kNoSuchMember}, {kBoss, 0, kNoSuchMember},
        {kBoss, kGuestUser, kGuest},     {kPeer, kAnn, kDone},  // level 2 over level 0
        {kBoss, kPeer, kProtected},                             // the same level
        {kBoss, kBoss, kProtected},                             // himself
        {kBoss, kCid, kAlreadyOnPublic}, {kBoss, kBob, kDone},        {kBoss, kDee, kMicsFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manager << " puts on " << c.member);
        host.sent.clear();
        board.putOn(kRoom, c.manager, c.member);
        const auto answer = lastTo(c.manager, cmd::kPutOnMicAnswer);
        ASSERT_TRUE(answer);
        EXPECT_EQ(readPutOnMicAnswer(*answer), c.result);
        if (c.result == kDone) {
            EXPECT_TRUE(lastTo(c.member, cmd::kMediaSendingGranted));
            // The broadcast has to name the manager as the initiator and the other one as the
            // member. Swapped ids would still look like a valid record.
            const MicTaken taken = readMicTaken(broadcasts(cmd::kMemberTookMic).back());
            EXPECT_EQ(idValue(taken.initiatorId), c.manager);
            EXPECT_EQ(idValue(taken.memberId), c.member);
        }
    }
    board.putOn(kRoom, 999, kAnn);  // an unknown manager gets no answer
    EXPECT_EQ(board.kindOf(kRoom, kDee), 0);
    expectOnePlaceEach();
}

// Both are moved to a public mic, but the reason in the leaving record depends on where each came
// from: a private mic or the queue. The queue can be joined by asking for kind 6 even while public
// mics are free and autoQueue is off.
TEST_F(MicBoardTest, PutOnMovesAMemberOffHisPrivateMicOrOutOfTheQueue) {
    board.take(kRoom, kAnn, {3, 0, 0});
    board.take(kRoom, kBob, {6, 0, 0});
    host.broadcasts.clear();
    board.putOn(kRoom, kBoss, kAnn);
    board.putOn(kRoom, kBoss, kBob);
    const auto left = broadcasts(cmd::kMemberLeftMic);
    ASSERT_EQ(left.size(), 2U);
    EXPECT_EQ(readMicLeft(left[0]).reason, mic_left_reason::kForcedOffPrivateForPublic);
    EXPECT_EQ(readMicLeft(left[0]).initiatorId, kBoss);
    EXPECT_EQ(readMicLeft(left[1]).reason, mic_left_reason::kQueuePutOnPublic);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kAnn);
    EXPECT_EQ(board.publicHolder(kRoom, 1), kBob);
    EXPECT_TRUE(board.queue(kRoom).empty());
    expectOnePlaceEach();
}

TEST_F(MicBoardTest, ForceOffByRightAndLevel) {
    board.take(kRoom, kAnn, {1, 0, 0});
    board.take(kRoom, kPeer, {1, 0, 0});
    // A missing right and a level that is not lower give the same result. An unknown member and
    // one without a mic share the result 2. The success comes last, because kAnn must still hold
    // her mic when the refusals are tried.
    const struct {
        std::int32_t manager;
        std::int32_t member;
        std::int32_t result;
    } cases[] = {
        {kPlain, kAnn, force_off_mic_result::kLowerLevelsOnly},
        {kBoss, kPeer, force_off_mic_result::kLowerLevelsOnly},  // same level
        {kBoss, 999, 2},                                         // unknown
        {kBoss, kBob, 2},                                        // holds nothing
        {kBoss, kAnn, force_off_mic_result::kDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manager << " forces off " << c.member);
        host.sent.clear();
        board.forceOff(kRoom, c.manager, c.member);
        const auto answer = lastTo(c.manager, cmd::kForceOffMicAnswer);
        ASSERT_TRUE(answer);
        EXPECT_EQ(readForceOffMicAnswer(*answer), c.result);
    }
    EXPECT_EQ(board.kindOf(kRoom, kAnn), 0);
    EXPECT_EQ(board.kindOf(kRoom, kPeer), 1);
    // The record keeps the index of the mic that was freed, 0 for kAnn who took hers first. The
    // new mic list is the last broadcast of all, and only kPeer is left in it.
    const MicLeft left = readMicLeft(broadcasts(cmd::kMemberLeftMic).back());
    EXPECT_EQ(left.reason, mic_left_reason::kForcedOff);
    EXPECT_EQ(left.initiatorId, kBoss);
    EXPECT_EQ(left.initiatorNickname, "m10");
    EXPECT_EQ(left.publicMicIndex, 0);
    EXPECT_EQ(readMicList(host.broadcasts.back()).size(), 1U);  // 8000 after the change
}

TEST_F(MicBoardTest, AddTimeByRightLevelAndPublicMic) {
    using namespace add_mic_time_result;
    // Turns are limited only with this setting. Without it the allowed time would be 0, and there
    // would be no one-minute turn to add to.
    host.rules.autoQueue = true;
    board.take(kRoom, kAnn, {1, 0, 0});
    board.take(kRoom, kBob, {2, 0, 0});
    // kPeer holds no mic, yet the answer is kNoRight and not kNotOnPublic: the level is judged
    // before the place.
    const struct {
        std::int32_t manager;
        std::int32_t member;
        std::uint8_t result;
    } cases[] = {
        {kPlain, kAnn, kNoRight},    {kBoss, 999, kNoSuchMember}, {kBoss, kPeer, kNoRight},
        {kBoss, kBob, kNotOnPublic}, {kBoss, kAnn, kDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manager << " adds time for " << c.member);
        host.sent.clear();
        board.addTime(kRoom, c.manager, c.member);
        const auto answer = lastTo(c.manager, cmd::kAddMicTimeAnswer);
        ASSERT_TRUE(answer);
        EXPECT_EQ(readAddMicTimeAnswer(*answer), c.result);
    }
    ASSERT_EQ(broadcasts(cmd::kMicTimeAdded).size(), 1U);
    EXPECT_EQ(idValue(readMicTimeAdded(broadcasts(cmd::kMicTimeAdded)[0]).managerId), kBoss);
    // One minute of turn and five added minutes make 6 * 60 * 1000 = 360000 ms.
    EXPECT_EQ(host.members[kAnn].micTimeAllowedMs, 6 * 60 * 1000);
}

TEST_F(MicBoardTest, ReorderNeedsTheRightAndAMoveThatExists) {
    // Without public mics nobody can be moved out of the queue, so its order changes only by the
    // reorder calls.
    host.rules.publicMics = 0;
    for (std::int32_t id : {kAnn, kBob, kCid, kDee}) board.take(kRoom, id, {6, 0, 0});
    // The index is the place where the manager believes the member to be, and the board compares
    // it with the real one. 99 stands for no answer at all.
    const auto reorder = [&](std::int32_t manager, std::int32_t member, std::int32_t index,
                             std::uint8_t direction) {
        host.sent.clear();
        board.reorder(kRoom, manager, {{}, UserId{member}, index, direction});
        const auto answer = lastTo(manager, cmd::kReorderMicQueueAnswer);
        return answer ? readReorderMicQueueAnswer(*answer) : 99;
    };
    EXPECT_EQ(reorder(kPlain, kCid, 2, 0), reorder_mic_queue_result::kNoRight);
    EXPECT_EQ(reorder(kBoss, kCid, 7, 0), 2);  // an index out of range
    EXPECT_EQ(reorder(kBoss, kCid, -1, 0), 2);
    EXPECT_EQ(reorder(kBoss, kCid, 1, 0), 2);  // not where the manager saw him
    EXPECT_EQ(reorder(kBoss, kCid, 2, 9), 2);  // no such direction
    EXPECT_EQ(reorder(kBoss, kAnn, 0, 1), 2);  // the first cannot go up
    EXPECT_EQ(reorder(kBoss, kDee, 3, 3), 2);  // the last cannot go down
    EXPECT_EQ(reorder(kBoss, 999, 0, 3), 2);
    // None of the refused moves may have touched the order or told the room anything.
    EXPECT_EQ(board.queue(kRoom), (std::vector<std::int32_t>{kAnn, kBob, kCid, kDee}));
    EXPECT_TRUE(broadcasts(cmd::kMicQueueReordered).empty());

    // Direction 0 moves to the front: kCid goes from index 2 to 0, and kAnn and kBob each slip
    // back by one.
    EXPECT_EQ(reorder(kBoss, kCid, 2, 0), reorder_mic_queue_result::kDone);
    EXPECT_EQ(board.queue(kRoom), (std::vector<std::int32_t>{kCid, kAnn, kBob, kDee}));
    // Direction 2 moves one place down. kAnn stands at index 1 after the move before, so that is
    // the index to send; she trades places with kBob and ends at 2.
    EXPECT_EQ(reorder(kBoss, kAnn, 1, 2), reorder_mic_queue_result::kDone);
    EXPECT_EQ(board.queue(kRoom), (std::vector<std::int32_t>{kCid, kBob, kAnn, kDee}));
    const MicQueueReordered moved =
        readMicQueueReordered(broadcasts(cmd::kMicQueueReordered).back());
    EXPECT_EQ(moved.oldIndex, 1);
    EXPECT_EQ(moved.newIndex, 2);
    EXPECT_EQ(moved.queue.size(), 4U);
    EXPECT_EQ(host.members[kAnn].queuePosition, 2);
}

// One mic and two waiting members, so each end of a turn can be followed down to the empty queue.
TEST_F(MicBoardTest, TimedTurnsHandTheMicToTheFirstQueued) {
    host.rules.publicMics = 1;
    host.rules.autoQueue = true;
    host.rules.turnMinutes = 1;
    board.take(kRoom, kAnn, {1, 0, 0});
    EXPECT_EQ(takeResult(kBob, 1), mic_request_result::kQueuedInstead);
    EXPECT_EQ(takeResult(kCid, 6), 0);
    EXPECT_EQ(host.members[kAnn].micTimeAllowedMs, 60000);
    host.broadcasts.clear();
    host.sent.clear();

    // 250 ms before the end of the 60000 ms turn nothing may have been sent. The end is noticed by
    // a periodic check, so the test then allows one check interval and does not expect the change
    // at an exact millisecond.
    loop.advance(59750);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kAnn);
    EXPECT_TRUE(host.broadcasts.empty());
    loop.advance(MicBoard::kCheckIntervalMs);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kBob);
    const MicLeft left = readMicLeft(broadcasts(cmd::kMemberLeftMic).at(0));
    EXPECT_EQ(left.reason, mic_left_reason::kTimeUp);
    EXPECT_EQ(left.initiatorId, mic_left::kSystem);
    EXPECT_EQ(idValue(left.memberId), kAnn);
    const MicTaken taken = readMicTaken(broadcasts(cmd::kMemberTookMic).at(0));
    // Nobody put kBob on, so he is named as his own initiator. The previous kind 6 tells the room
    // that he came from the queue.
    EXPECT_EQ(idValue(taken.memberId), kBob);
    EXPECT_EQ(idValue(taken.initiatorId), kBob);
    EXPECT_EQ(taken.previousKind, 6);
    EXPECT_EQ(taken.newKind, 1);
    EXPECT_EQ(taken.timeAllowedMs, 60000);
    EXPECT_TRUE(lastTo(kBob, cmd::kMediaSendingGranted));
    // With kBob gone from the queue the room gets the positions again, and kCid moves from 1 to 0.
    EXPECT_EQ(readMicQueuePositions(broadcasts(cmd::kMicQueuePositions).back()),
              std::vector<UserId>{UserId{kCid}});
    EXPECT_EQ(host.members[kCid].queuePosition, 0);

    // Added time puts the end off by five minutes.
    board.addTime(kRoom, kBoss, kBob);
    // kBob's turn is now 60000 + 300000 = 360000 ms from the hand-over. After the first 60000 he
    // must still be on the mic, and the next 300000 use up the rest.
    loop.advance(60000);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kBob);
    loop.advance(5 * 60000);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kCid);
    EXPECT_TRUE(board.queue(kRoom).empty());
    // The last one's time runs out too; the mic stays free.
    loop.advance(60000);
    EXPECT_EQ(board.publicHolder(kRoom, 0), std::nullopt);
    expectOnePlaceEach();
}

// An allowed time of 0 means no limit, although the rules still hold a turn of one minute. A whole
// day passes and the holder stays; the used time is still counted, with one millisecond of slack.
TEST_F(MicBoardTest, WithoutTheQueueSettingMicTimeHasNoLimit) {
    board.take(kRoom, kAnn, {1, 0, 0});
    EXPECT_EQ(host.members[kAnn].micTimeAllowedMs, 0);
    loop.advance(24 * 3600 * 1000);
    EXPECT_EQ(board.publicHolder(kRoom, 0), kAnn);
    EXPECT_GE(board.entries(kRoom).at(0).timeUsedMs, 24 * 3600 * 1000 - 1);
}

TEST_F(MicBoardTest, MembersWhoGoLeaveTheirMicAndTheQueueMovesUp) {
    host.rules.publicMics = 1;
    host.rules.autoQueue = true;
    board.take(kRoom, kAnn, {1, 0, 0});
    board.take(kRoom, kBob, {6, 0, 0});
    board.take(kRoom, kCid, {6, 0, 0});
    host.broadcasts.clear();
    // Copied before the erase, which destroys the stored record. By the time of gone() the host no
    // longer knows the member, so the nickname in the leaving record can come only from this copy.
    const MemberRecord ann = host.members[kAnn];
    host.members.erase(kAnn);
    board.gone(kRoom, ann);
    const MicLeft left = readMicLeft(broadcasts(cmd::kMemberLeftMic).at(0));
    EXPECT_EQ(left.reason, mic_left_reason::kConnectionLost);
    EXPECT_EQ(left.memberNickname, "m21");
    EXPECT_EQ(board.publicHolder(kRoom, 0), kBob);

    // kCid was only queued, yet his going is announced as well, here with the initiator passed in
    // place of the default.
    const MemberRecord cid = host.members[kCid];
    host.members.erase(kCid);
    board.gone(kRoom, cid, mic_left::kSystemRelogin);
    EXPECT_EQ(readMicLeft(broadcasts(cmd::kMemberLeftMic).back()).initiatorId,
              mic_left::kSystemRelogin);
    EXPECT_TRUE(board.queue(kRoom).empty());
    board.gone(kRoom, host.members[kDee]);  // held nothing: nothing said
    // Two records since the broadcasts were cleared, one for kAnn and one for kCid. kBob's move up
    // from the queue adds none.
    EXPECT_EQ(broadcasts(cmd::kMemberLeftMic).size(), 2U);
    expectOnePlaceEach();
}

TEST_F(MicBoardTest, SwitchingKindsLeavesTheOldMicFirst) {
    RecordingGrants grants;
    board.setMediaGrants(&grants);
    // Each step starts from the kind the step before left behind, so the order of the table is
    // part of the test. The reason belongs to the pair of old and new kind: 1 to 2 is
    // kPublicForPrivate, while 2 to 4 stays among private mics and sends no leaving record.
    const struct {
        std::uint8_t kind;
        std::int16_t leftReason;  // 0: no 9014
    } steps[] = {
        {1, 0},
        {2, mic_left_reason::kPublicForPrivate},
        {4, 0},  // one private kind to another
        {1, mic_left_reason::kPrivateForPublic},
        {6, mic_left_reason::kPublicForQueue},
        {3, 0},  // out of the queue the taking says it
        {6, mic_left_reason::kPrivateForQueue},
        {0, mic_left_reason::kOnRequest},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.kind));
        host.broadcasts.clear();
        board.take(kRoom, kAnn, {step.kind, 0, 0});
        const auto left = broadcasts(cmd::kMemberLeftMic);
        // The zeros in the table rely on kOnRequest being 0 as well. The kind tells the two apart:
        // only a step to kind 0 expects a record with that reason.
        if (step.kind != 0 && step.leftReason == mic_left_reason::kOnRequest) {
            EXPECT_TRUE(left.empty());
        } else {
            ASSERT_EQ(left.size(), 1U);
            EXPECT_EQ(readMicLeft(left[0]).reason, step.leftReason);
        }
        EXPECT_EQ(board.kindOf(kRoom, kAnn), step.kind);
        expectOnePlaceEach();
    }
    // The revoke at index 1 belongs to the change from kind 1 to 2 and comes before the new grant.
    // The last event is a revoke too, so no grant is left open after the final step.
    EXPECT_EQ(grants.events.front(), "grant 21 1");
    EXPECT_EQ(grants.events.at(1), "revoke 21");
    EXPECT_EQ(grants.events.back(), "revoke 21");
    board.take(kRoom, kAnn, {1, 0, 0});
    const SendingGranted granted = readSendingGranted(*lastTo(kAnn, cmd::kMediaSendingGranted));
    EXPECT_EQ(granted.mediaAddress, 0x0A000000U + kAnn);
    EXPECT_EQ(granted.mediaPort, 9000);
}

// No MediaGrants object is set here, so the default address and port must reach the client
// unchanged. The request key is the id of the member who took the mic.
TEST_F(MicBoardTest, WithoutAMediaServerGrantsNameTheDefaultEndpoint) {
    board.setDefaultMedia({0x0100007F, 0});
    board.take(kRoom, kAnn, {1, 0, 0});
    const SendingGranted granted = readSendingGranted(*lastTo(kAnn, cmd::kMediaSendingGranted));
    EXPECT_EQ(granted.requestKey, kAnn);
    EXPECT_EQ(granted.mediaAddress, 0x0100007FU);
    EXPECT_EQ(granted.mediaPort, 0);
}

// The mic list is always sent, even when empty, while the record of queue positions is added only
// when someone waits. That makes one record at first and two later. A private mic has no public
// index and shows -1.
TEST_F(MicBoardTest, AJoinerLearnsTheMicsAndTheQueue) {
    EXPECT_EQ(board.entryRecords(kRoom).size(), 1U);  // an empty 20122
    host.rules.publicMics = 1;
    board.take(kRoom, kAnn, {1, 0, 0});
    board.take(kRoom, kBob, {2, 0, 0});
    board.take(kRoom, kCid, {6, 0, 0});
    const auto records = board.entryRecords(kRoom);
    ASSERT_EQ(records.size(), 2U);
    const auto entries = readEntryMicList(records[0]);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(idValue(entries[0].memberId), kAnn);
    EXPECT_EQ(entries[0].publicMicIndex, 0);
    EXPECT_EQ(entries[1].kind, 2);
    EXPECT_EQ(entries[1].publicMicIndex, -1);
    EXPECT_EQ(readMicQueuePositions(records[1]), std::vector<UserId>{UserId{kCid}});
}

}  // namespace
}  // namespace kiv
