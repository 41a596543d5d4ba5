/*
 * Drives RoomMics with user requests and built server messages, then checks what comes out:
 * records on the link, lines in the room view, calls to the media view, and state in the member
 * store, the roster views and the holder list. The fixture wires these together, and its start()
 * hands over the own user's rights and the room's settings. Two table tests build a separate
 * RoomMics for each case, so that no state carries over. The last tests cover the session's
 * dispatch to the mics, the mic menu and the audio switch.
 */
#include "room/RoomMics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoomFakes.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/WireRecord.h"
#include "room/MicMenu.h"
#include "room/RoomSession.h"
#include "room/texts.h"

namespace kiv {
namespace {

using test::Bytes;

constexpr std::int32_t kOwnId = 100;
constexpr std::int32_t kAnn = 201;
constexpr std::int32_t kBob = 202;
constexpr std::int32_t kCid = 203;
constexpr std::int32_t kDee = 204;
// The six lowest bits. With only bits 0 and 1 set, requests for kinds 1 and 2 pass, as
// EachKindNeedsItsMicRightBit shows.
constexpr std::int32_t kAllMicRights = 0b111111;
// Held together, these bits give all four flags on another member's receiver. Bit 12 alone gives
// just the mute flag, as the entry list test shows.
constexpr std::int32_t kManagerRights = (1 << 10) | (1 << 11) | (1 << 12) | (1 << 16);

// The media side as calls in order, one text each.
class FakeMicView : public MicView {
public:
    // A flag that is false adds nothing to the text. Member 201 on mic 0 with no flags reads
    // "start 0 201", and with all four rights "start 0 201 k m t o".
    void startReceiver(int mic, const ReceiverStart& s) override {
        add("start " + std::to_string(mic) + " " + std::to_string(s.memberId) +
            (s.local ? " local" : "") + (s.mayKick ? " k" : "") + (s.mayMute ? " m" : "") +
            (s.mayAddTime ? " t" : "") + (s.mayTakeOff ? " o" : ""));
    }
    void stopReceiver(int mic) override { add("stop " + std::to_string(mic)); }
    // std::to_string prints the bool as 0 or 1, so muting mic 1 reads "mute 1 1".
    void setReceiverMuted(int mic, bool muted) override {
        add("mute " + std::to_string(mic) + " " + std::to_string(muted));
    }
    void setReceiverPanelPaused(int mic, bool paused) override {
        add("panel " + std::to_string(mic) + " " + std::to_string(paused));
    }
    void setReceiverAllPaused(int mic, bool paused) override {
        add("all " + std::to_string(mic) + " " + std::to_string(paused));
    }
    void showMicTime(int mic, std::int32_t remainingMs) override {
        add("time " + std::to_string(mic) + " " + std::to_string(remainingMs));
    }
    void attachToSender(int mic) override { add("attach " + std::to_string(mic)); }
    void detachFromSender(int mic) override { add("detach " + std::to_string(mic)); }
    // The text runs port, video mode, capture rate over compress rate, then audio, as in "sender
    // 7001 mode1 8/100 audio1".
    void startSender(const SenderStart& s) override {
        add("sender " + std::to_string(s.mediaPort) + " mode" + std::to_string(s.videoMode) + " " +
            std::to_string(s.captureFrameRate) + "/" + std::to_string(s.compressFrameRate) +
            " audio" + std::to_string(s.audioOn));
    }
    void stopSender() override { add("stopSender"); }
    void setSenderAudio(bool on) override { add("audio " + std::to_string(on)); }
    void closePrivateReceiver(std::int32_t id) override {
        add("closePrivate " + std::to_string(id));
    }
    // Queue reports go to a list of their own, so tests that compare calls exactly are not
    // disturbed by them. The ids are copied because the span is only a view.
    void queueChanged(std::span<const std::int32_t> queue) override {
        queues.emplace_back(queue.begin(), queue.end());
    }

    std::vector<std::string> calls;
    std::vector<std::vector<std::int32_t>> queues;  // each queue reported, in order

private:
    void add(std::string call) { calls.push_back(std::move(call)); }
};

// One RoomMics with its surroundings. Tests act on mics and then read link, view, media, store and
// holders directly.
class RoomMicsTest : public ::testing::Test {
protected:
    // The views are attached while the store is still empty, so members that a test adds later all
    // come after the hookup.
    RoomMicsTest() {
        viewer.userId = kOwnId;
        views.attachTo(store);
        mics.setMicView(&media);
    }
    // Adds no member to the store. A test that sends micTaken or micLeft for the own user must
    // also call add(kOwnId, "me"), because messages about unknown members are dropped.
    void start(std::int32_t rights = 0, std::int32_t micRights = kAllMicRights,
               bool barsRegistered = false) {
        OwnUserRecord user;
        user.userId = kOwnId;
        user.nickname = "me";
        user.rights = rights;
        user.micRights = micRights;
        RoomDescriptor room;
        room.publicMicBarsRegistered = barsRegistered ? 1 : 0;
        mics.start(user, room);
    }
    // The defaults make an ordinary registered member. The returned reference points at the stored
    // record, so a test can go on changing it, as with add(kBob, "bob").micState = 3.
    MemberRecord& add(std::int32_t id, std::string name, std::int16_t userType = 2,
                      std::int16_t managerLevel = 0) {
        MemberRecord record = test::member(id, std::move(name));
        record.userType = userType;
        record.managerLevel = managerLevel;
        return *store.add(record);
    }
    // Joins kind and text but leaves out the pane, which tests check separately where it matters.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const test::Line& line : view.lines) all.push_back(line.kind + " " + line.text);
        return all;
    }
    // Gives an empty string when nothing was shown, since calling back() on an empty vector is
    // undefined.
    std::string lastText() const { return view.lines.empty() ? "" : view.lines.back().text; }
    // The closing bar stands for an empty link text, so a match also proves that the line carries
    // no link.
    static std::string sys(std::string_view text) {
        return std::string(kSystemTitle) + "|" + std::string(text) + "|";
    }
    // Here previous is the mic state before and kind the one after: 0 is no mic, 1 the public mic,
    // 6 the queue. Queue entries use mic -1. The initiator's nickname is "boss" whatever the id,
    // so "boss" in a line shows that the name came from the message.
    static Bytes taken(std::int32_t id, std::string name, std::int32_t initiator,
                       std::uint8_t previous, std::uint8_t kind, std::int16_t mic,
                       std::int32_t allowed = 0, std::int16_t queue = -1) {
        return buildMicTaken({UserId{id}, name, UserId{initiator}, "boss", previous, kind, mic,
                              0x0100007F, 7000, 0, allowed, queue});
    }
    // The member's nickname is "ann" in each message built here, even for another id. Reason 13
    // with the member as initiator gives the plain text for leaving.
    static Bytes left(std::int32_t initiator, std::int32_t id, std::int16_t mic,
                      std::int16_t reason) {
        return buildMicLeft({initiator, "boss", UserId{id}, "ann", mic, reason});
    }
    // Reads the ids in the order the roster view shows them, which is not the same thing as the
    // queuePosition stored in each record.
    std::vector<std::int32_t> queueView() const {
        std::vector<std::int32_t> ids;
        const MemberList& list = views.list(RosterViews::kMicQueue);
        for (std::size_t i = 0; i < list.count(); ++i) ids.push_back(list.at(i).userId);
        return ids;
    }

    // The order of these members matters. mics is given the ones above it, so it must be built
    // after them and destroyed before them; views needs viewer, and tracker needs loop, in the
    // same way.
    ManualEventLoop loop{1000};
    test::FakeRoomLink link;
    test::FakeRoomView view;
    TEventOverTime tracker{loop};
    SessionIdentity identity{kOwnId, 4321, 5, 6, 7};
    TUserManage store;
    Viewer viewer;
    RosterViews views{viewer};
    std::vector<std::int32_t> holders;
    FakeMicView media;
    RoomMics mics{loop, link, view, tracker, identity, store, views, holders};
};

TEST_F(RoomMicsTest, LeavingWithoutAMicSendsNothing) {
    start();
    // Kind 0 asks to leave. Without a mic it shows a different text from leaveMic(), and neither
    // call sends a record.
    mics.requestMic(0);
    EXPECT_EQ(view.lines.back().kind, "system2");
    EXPECT_EQ(lastText(), sys(kNotOnMicCannotLeave));
    mics.leaveMic();
    EXPECT_EQ(lastText(), sys(kNotOnMic));
    EXPECT_TRUE(link.sent.empty());

    add(kOwnId, "me");
    // Puts the own user in the queue. The same kind 0 request now sends a leave record and sets
    // the own state to 0 at once, without waiting for the server's micLeft.
    mics.micTaken(taken(kOwnId, "me", kOwnId, 0, 6, -1));
    ASSERT_EQ(mics.ownMicState(), 6);
    mics.requestMic(0);
    EXPECT_EQ(link.withCode(cmd::kLeaveMic).size(), 1U);
    EXPECT_EQ(mics.ownMicState(), 0);
}

// The bar comes from the room descriptor, while the type and manager level come from the own
// member's record in the store. Each case therefore sets both before it asks for the mic.
TEST_F(RoomMicsTest, RegisteredUsersBarredFromThePublicMicButNotManagers) {
    const struct {
        std::int16_t userType;
        std::int16_t managerLevel;
        bool bars;
        bool sent;
    } cases[] = {
        {2, 0, true, false},  // the bar holds even with the mic right
        {2, 1, true, true},   // a manager passes
        {1, 0, true, true},   // a guest is not a registered user
        {2, 0, false, true},
    };
    // Each case has its own store, link, view and mics, so the counts of records and lines below
    // cannot include those of an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.userType << "/" << c.managerLevel << "/" << c.bars);
        TUserManage ownStore;
        RosterViews ownViews{viewer};
        std::vector<std::int32_t> ownHolders;
        test::FakeRoomLink ownLink;
        test::FakeRoomView ownView;
        RoomMics room{loop, ownLink, ownView, tracker, identity, ownStore, ownViews, ownHolders};
        MemberRecord self = test::member(kOwnId, "me");
        self.userType = c.userType;
        self.managerLevel = c.managerLevel;
        ownStore.add(self);
        OwnUserRecord user;
        user.userId = kOwnId;
        user.micRights = kAllMicRights;
        RoomDescriptor descriptor;
        descriptor.publicMicBarsRegistered = c.bars ? 1 : 0;
        room.start(user, descriptor);
        room.requestMic(1);
        EXPECT_EQ(ownLink.withCode(cmd::kMicRequest).size(), c.sent ? 1U : 0U);
        if (!c.sent) {
            ASSERT_EQ(ownView.lines.size(), 1U);
            EXPECT_EQ(ownView.lines[0].kind, "system1");
            EXPECT_EQ(ownView.lines[0].text, sys(kRegisteredBarred));
        }
    }
}

TEST_F(RoomMicsTest, EachKindNeedsItsMicRightBit) {
    start(0, 0b000011);
    // Seven requests give two records and five refusals. Kinds 3, 4 and 6 lack their bit here, and
    // 7 and 200 lie beyond the six mic right bits. Kind 5 is left to the next test.
    for (std::uint8_t kind : {1, 2, 3, 4, 6, 7, 200}) mics.requestMic(kind);
    const auto sent = link.withCode(cmd::kMicRequest);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(readMicRequest(sent[0]).kind, 1);
    EXPECT_EQ(readMicRequest(sent[1]).kind, 2);
    EXPECT_EQ(readRoomHeader(sent[1]).sessionKey, identity.sessionKey);
    ASSERT_EQ(view.lines.size(), 5U);
    for (const test::Line& line : view.lines) {
        EXPECT_EQ(line.kind, "system1");
        EXPECT_EQ(line.text, sys(kNoRights));
    }
}

TEST_F(RoomMicsTest, TheFeeMicSendsNothingWhileItsWindowIsMissing) {
    start();
    // All six mic right bits are set, so it is not a missing right that stops this request.
    mics.requestMic(5);
    EXPECT_TRUE(link.sent.empty());
    // Nothing may be pending either, or a timeout would later be reported for a request that was
    // not sent.
    EXPECT_EQ(tracker.size(), 0U);
}

TEST_F(RoomMicsTest, MicRequestsArePendingUntilAnsweredOrGranted) {
    start();
    mics.requestMic(1);
    EXPECT_EQ(tracker.size(), 1U);
    // The answer ends the wait even when it has nothing to show.
    mics.micRequestAnswer(buildMicRequestAnswer({kOwnId, 0}));
    EXPECT_EQ(tracker.size(), 0U);
    EXPECT_TRUE(view.lines.empty());  // result 0 shows nothing

    mics.requestMic(2);
    // A grant ends the wait by itself; no micRequestAnswer came for this request.
    mics.sendingGranted(buildSendingGranted({kOwnId, 2, 0x0100007F, 7001}));
    EXPECT_EQ(tracker.size(), 0U);

    // Unanswered, the tracker reports it.
    mics.requestMic(6);
    tracker.setHandler([this](const std::string& text) {
        view.systemLine(ChatPane::Private, 2, kSystemTitle, text, {});
    });
    // Ten seconds on the manual clock make the request overdue, and tick() then reports it through
    // the handler set above. No real time passes.
    loop.advance(10000);
    tracker.tick();
    EXPECT_EQ(lastText(), sys(TEventOverTime::timeoutText(cmd::kMicRequest, kOwnId)));
}

TEST_F(RoomMicsTest, MicRequestAnswerTexts) {
    start();
    // Eleven results go in, but one without a text adds no line, 0 among them. The number of lines
    // must therefore equal the size of the table, and line i must carry entry i.
    for (std::int32_t result = -1; result <= 9; ++result)
        mics.micRequestAnswer(buildMicRequestAnswer({kOwnId, result}));
    ASSERT_EQ(view.lines.size(), kMicRequestResults.size());
    for (std::size_t i = 0; i < kMicRequestResults.size(); ++i) {
        // Only the first text of the table is shown as kind 1.
        EXPECT_EQ(view.lines[i].kind, i == 0 ? "system1" : "system2");
        EXPECT_EQ(view.lines[i].pane, ChatPane::Private);
        // sys() does not fit here, because these answers use the short title.
        EXPECT_EQ(view.lines[i].text,
                  std::string(kSystemTitleShort) + "|" + std::string(kMicRequestResults[i]) + "|");
    }
}

TEST_F(RoomMicsTest, OwnPublicMicShowsThePreviewAndTheGrantStartsTheSender) {
    start(kManagerRights);
    add(kOwnId, "me");
    // Both switches are set before there is a receiver or a sender. They must be remembered:
    // listening off comes back as "mute 1 1" when the receiver starts, and audio on as "audio1"
    // when the sender does.
    mics.setListen(1, false);
    mics.setOwnAudio(true);
    // Drops whatever the switches reported, so that the comparison below covers micTaken alone.
    media.calls.clear();
    mics.micTaken(taken(kOwnId, "me", kOwnId, 0, 1, 1, 600000));
    // The order is part of the check: a private receiver of the same member closes before the
    // public one starts, and the switches are applied last. The own panel is marked local and
    // carries no rights letters, although the user holds manager rights.
    EXPECT_EQ(media.calls, (std::vector<std::string>{"closePrivate 100", "start 1 100 local",
                                                     "attach 1", "mute 1 1", "panel 1 0"}));
    EXPECT_EQ(mics.ownPublicMic(), 1);
    EXPECT_EQ(mics.ownMicState(), 1);
    EXPECT_EQ(holders, std::vector<std::int32_t>{kOwnId});
    EXPECT_EQ(store.find(kOwnId)->micTimeAllowedMs, 600000);
    // The line puts the old and new states, 0 and 1, into words, and calls the own user "你"
    // instead of giving name and id.
    EXPECT_EQ(texts().back(), "system0 " + sys("你 由 不在麦 转为上 公麦"));
    EXPECT_EQ(view.lines.back().pane, ChatPane::Public);

    media.calls.clear();
    mics.sendingGranted(buildSendingGranted({kOwnId, 1, 0x0100007F, 7001}));
    // Port 7001 is the one from the grant; taken() put 7000 into its message.
    EXPECT_EQ(media.calls, std::vector<std::string>{"sender 7001 mode1 8/100 audio1"});
    EXPECT_TRUE(mics.senderRunning());

    media.calls.clear();
    mics.micLeft(left(kOwnId, kOwnId, 1, 13));
    // The preview is detached before the sender stops, and the receiver itself is stopped last.
    EXPECT_EQ(media.calls, (std::vector<std::string>{"detach 1", "stopSender", "stop 1"}));
    EXPECT_FALSE(mics.senderRunning());
    EXPECT_EQ(mics.ownPublicMic(), -1);
    EXPECT_EQ(mics.ownMicState(), 0);
    EXPECT_TRUE(holders.empty());
    EXPECT_EQ(lastText(), sys("你 下麦成功"));
}

TEST_F(RoomMicsTest, QueuedGrantStartsNoSender) {
    start();
    // Kind 6 is the queue. The same message with kind 1 starts the sender in the test above.
    mics.sendingGranted(buildSendingGranted({kOwnId, 6, 1, 1}));
    EXPECT_TRUE(media.calls.empty());
    EXPECT_FALSE(mics.senderRunning());
}

TEST_F(RoomMicsTest, OtherMembersMicGetsTheOwnRightsAndTheManagersLine) {
    start(kManagerRights);
    add(kAnn, "ann");
    mics.micTaken(taken(kAnn, "ann", 300, 0, 1, 0));
    // Index 1, because the first call closes the member's private receiver. The four letters come
    // from the own user's rights, not from Ann's.
    EXPECT_EQ(media.calls.at(1), "start 0 201 k m t o");
    // Member 300 is not in the store, so the name "boss" can only come from the message. An
    // initiator other than the member selects this wording.
    EXPECT_EQ(lastText(), sys("ann(201) 被 boss(300) 抱上公麦"));
    EXPECT_EQ(view.tabMarks, 1);
    EXPECT_EQ(view.flashes, 0);  // only the own user is flashed for
}

TEST_F(RoomMicsTest, LeftLinesByReasonAndWhoFlashes) {
    // Negative initiators are not members. -3 appears as the system where the reason names an
    // initiator, and -2 puts words about entering the room again before the reason. The unlisted
    // reason 99 falls back to the plain text for leaving. The own user's window flashes for
    // reasons 1 and 3 but not for 2.
    const struct {
        std::int32_t member;
        std::int32_t initiator;
        std::int16_t reason;
        std::string text;
        int flashes;
    } cases[] = {
        {kOwnId, 300, 3, "你 被 boss(300) 强制下麦", 1},
        {kOwnId, -3, 2, "你 因网络通讯差下麦", 0},
        {kOwnId, -3, 1, "你 因上麦时间到下麦", 1},
        {kAnn, -2, 2, "ann(201) 因重新登陆房间 因网络通讯差下麦", 0},
        {kAnn, -3, 4, "ann(201) 因 系统 上麦而下麦", 0},
        {kAnn, 300, 12, "ann(201) 被 boss(300) 抱上公麦而下排麦", 0},
        {kAnn, kAnn, 3, "ann(201) 被 ann(201) 强制下麦", 0},
        {kAnn, kAnn, 99, "ann(201) 下麦成功", 0},
    };
    start();
    add(kOwnId, "me");
    add(kAnn, "ann");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The counter runs on across cases, so it is reset for each one.
        view.flashes = 0;
        // No mic was taken before any of these messages, and the line appears all the same. In the
        // case where Ann is her own initiator the line shows "ann(201)", although the message
        // names the initiator "boss".
        mics.micLeft(left(c.initiator, c.member, 0, c.reason));
        EXPECT_EQ(lastText(), sys(c.text));
        EXPECT_EQ(view.lines.back().kind, "system0");
        EXPECT_EQ(view.flashes, c.flashes);
    }
}

TEST_F(RoomMicsTest, APublicMicBeyondThePanelsFailsAndLeavesTheRecord) {
    start();
    add(kAnn, "ann");
    // Panels run from 0 to 2, so 3 is the first index past the end and -1 lies before the start.
    for (std::int16_t mic : {3, 7, -1}) {
        media.calls.clear();
        mics.micTaken(taken(kAnn, "ann", kAnn, 0, 1, mic));
        EXPECT_EQ(view.lines.back().text,
                  std::string(kMicTitle) + "|" + std::string(kMicNumberFailed) + "|");
        EXPECT_EQ(view.lines.back().kind, "system2");
        EXPECT_TRUE(media.calls.empty());
        // The failure must leave no mic half taken: record, holder list and media side all stay as
        // they were.
        EXPECT_EQ(store.find(kAnn)->micState, 0);
        EXPECT_TRUE(holders.empty());
    }
}

TEST_F(RoomMicsTest, MessagesAboutUnknownMembersChangeNothing) {
    start();
    add(kAnn, "ann");
    mics.micTaken(taken(999, "x", 999, 0, 1, 0));
    mics.micLeft(left(999, 999, 0, 3));
    // Ann is known, but only as the one who gives the time. The unknown receiver is enough to drop
    // the message.
    mics.timeAdded(buildMicTimeAdded({UserId{999}, "x", UserId{kAnn}, "ann"}));
    const UserId queue[] = {UserId{999}};
    mics.queuePositions(buildMicQueuePositions(queue));
    // Here the moved member is known and the manager is not, and still no line is shown.
    mics.queueReordered(buildMicQueueReordered({UserId{999}, 0, UserId{kAnn}, 0, 0, {}}));
    mics.micList(buildMicList(std::vector<MicEntry>{{UserId{999}, 0, 1, 0, 0, 0, 0}}));
    EXPECT_TRUE(view.lines.empty());
    EXPECT_TRUE(media.calls.empty());
    EXPECT_TRUE(holders.empty());
    EXPECT_EQ(store.find(kAnn)->micState, 0);
}

TEST_F(RoomMicsTest, NoMemberShowsOnTwoPanels) {
    start();
    add(kAnn, "ann");
    mics.micTaken(taken(kAnn, "ann", kAnn, 0, 1, 0));
    // A move between panels comes as a second taken message, with previous state 1 and no micLeft
    // in between. mics itself has to free panel 0 and must not list Ann twice as a holder.
    mics.micTaken(taken(kAnn, "ann", kAnn, 1, 1, 2));
    EXPECT_EQ(mics.shownOn(0), std::nullopt);
    EXPECT_EQ(mics.shownOn(2), kAnn);
    EXPECT_EQ(holders, std::vector<std::int32_t>{kAnn});
}

TEST_F(RoomMicsTest, TheQueueViewFollowsTheQueueInArrivalOrder) {
    start();
    for (std::int32_t id : {kDee, kBob, kAnn}) add(id, "m" + std::to_string(id));
    // The positions sent are 3, 1 and 0 for Dee, Bob and Ann, the reverse of their arrival. The
    // view keeps the arrival order, while each record stores the position it was sent, so Ann has
    // 0 but is shown third.
    for (std::int32_t id : {kDee, kBob, kAnn})
        mics.micTaken(taken(id, "m", id, 0, 6, -1, 0, static_cast<std::int16_t>(id - kAnn)));
    EXPECT_EQ(queueView(), (std::vector<std::int32_t>{kDee, kBob, kAnn}));  // no sorting
    EXPECT_EQ(views.caption(RosterViews::kMicQueue), "麦序 /3");
    EXPECT_EQ(store.find(kAnn)->queuePosition, 0);

    // Leaving the queue takes the member out of the view and touches no receiver.
    media.calls.clear();
    mics.micLeft(left(kBob, kBob, -1, 13));
    EXPECT_EQ(queueView(), (std::vector<std::int32_t>{kDee, kAnn}));
    EXPECT_EQ(views.caption(RosterViews::kMicQueue), "麦序 /2");
    EXPECT_TRUE(media.calls.empty());

    // From the queue onto the public mic.
    mics.micTaken(taken(kAnn, "m", kAnn, 6, 1, 0));
    // Taking the public mic removes Ann from the queue view by itself; no micLeft comes first.
    EXPECT_EQ(queueView(), std::vector<std::int32_t>{kDee});
    EXPECT_EQ(lastText(), sys("m(201) 由 排麦(进入麦序) 转为上 公麦"));
}

// The media side hears of the queue once per message that changed it, with the whole queue,
// as soon as the loop comes back from that message; not for messages that leave it as it was.
TEST_F(RoomMicsTest, TheQueueIsReportedOnceForEachMessageThatChangesIt) {
    using Queue = std::vector<std::int32_t>;
    start();
    for (std::int32_t id : {kAnn, kBob, kCid, kDee}) add(id, "m" + std::to_string(id));
    const UserId three[] = {UserId{kCid}, UserId{kAnn}, UserId{kBob}};
    mics.queuePositions(buildMicQueuePositions(three));
    // The report waits for the loop and is not made inside the message call. advance(0) runs what
    // is due without moving the clock.
    EXPECT_TRUE(media.queues.empty());
    loop.advance(0);
    EXPECT_EQ(media.queues, std::vector<Queue>{queueView()});
    ASSERT_EQ(media.queues.back().size(), 3U);

    // Fits only at its place in the steps below: by then Cid has left, the queue is Ann, Bob, and
    // Bob stands at index 1. The empty list does not empty the queue, as Bob is still there at the
    // end.
    const MicQueueReordered bobToTheTop{.managerId = UserId{kDee},
                                        .oldIndex = 1,
                                        .movedId = UserId{kBob},
                                        .newIndex = 0,
                                        .direction = static_cast<std::uint8_t>(QueueMove::ToTop),
                                        .queue = {}};
    // The steps build on each other and must run in this order. From Cid, Ann, Bob the queue stays
    // the same, then becomes Ann, Bob, then Bob, Ann, then Bob.
    const struct {
        const char* what;
        std::function<void()> message;
        bool changes;
    } steps[] = {
        {"a member takes a public mic", [&] { mics.micTaken(taken(kDee, "d", kDee, 0, 1, 0)); },
         false},
        {"the first queued one takes the mic",
         [&] { mics.micTaken(taken(kCid, "c", kCid, 6, 1, 1)); }, true},
        {"a reorder", [&] { mics.queueReordered(buildMicQueueReordered(bobToTheTop)); }, true},
        {"one leaves the queue", [&] { mics.micLeft(left(kAnn, kAnn, -1, 13)); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = media.queues.size();
        step.message();
        loop.advance(0);
        EXPECT_EQ(media.queues.size(), before + (step.changes ? 1 : 0));
        // This holds for the step without a change too: the last report must still match what the
        // view shows.
        EXPECT_EQ(media.queues.back(), queueView());
    }
    EXPECT_EQ(media.queues.back(), Queue{kBob});

    // Gone with the mics: a later change of the view reaches nobody.
    mics.setMicView(nullptr);
    // With no media view set, the leave must still work, and the last recorded queue stays as it
    // was.
    mics.micLeft(left(kBob, kBob, -1, 13));
    loop.advance(0);
    EXPECT_EQ(media.queues.back(), Queue{kBob});
}

TEST_F(RoomMicsTest, ReorderRequestsOnlyWhenTheMoveIsPossible) {
    start();
    add(kAnn, "a");
    mics.micTaken(taken(kAnn, "a", kAnn, 0, 6, -1));
    // This selection stays in force while Bob and Cid join below, so the two later moves still
    // concern Ann at index 0.
    mics.selectQueueEntry(kAnn, 0);
    mics.reorderQueue(QueueMove::Down);  // a queue of one
    add(kBob, "b");
    add(kCid, "c");
    mics.micTaken(taken(kBob, "b", kBob, 0, 6, -1));
    mics.micTaken(taken(kCid, "c", kCid, 0, 6, -1));
    mics.reorderQueue(QueueMove::Up);     // first up
    mics.reorderQueue(QueueMove::ToTop);  // first to the top
    // Cid is last of three, so neither moving down nor going to the bottom is possible.
    mics.selectQueueEntry(kCid, 2);
    mics.reorderQueue(QueueMove::Down);
    mics.reorderQueue(QueueMove::ToBottom);
    EXPECT_TRUE(link.withCode(cmd::kReorderMicQueue).empty());

    // From index 2 there is room above, so this is the only move that sends a record.
    mics.reorderQueue(QueueMove::Up);
    const auto sent = link.withCode(cmd::kReorderMicQueue);
    ASSERT_EQ(sent.size(), 1U);
    const QueueReorder reorder = readReorderMicQueueRequest(sent[0]);
    EXPECT_EQ(idValue(reorder.memberId), kCid);
    // The index sent is the entry's present place, 2, not the target 1. The direction tells the
    // rest.
    EXPECT_EQ(reorder.index, 2);
    EXPECT_EQ(reorder.direction, 1);
    EXPECT_EQ(reorder.identity.sessionKey, identity.sessionKey);
    EXPECT_EQ(reorder.identity.entryKey, 0);
}

TEST_F(RoomMicsTest, ReorderBroadcastMovesTheNode) {
    // Each case starts from Ann, Bob, Cid, Dee. Moving Bob down from 1 to 2 and moving Cid up from
    // 2 to 1 end in the same order. In the last case Ann goes from 0 to 3 and the others each move
    // up one.
    const struct {
        std::int32_t oldIndex;
        std::int32_t newIndex;
        QueueMove direction;
        std::vector<std::int32_t> after;
    } cases[] = {
        {2, 0, QueueMove::ToTop, {kCid, kAnn, kBob, kDee}},
        {2, 1, QueueMove::Up, {kAnn, kCid, kBob, kDee}},
        {1, 2, QueueMove::Down, {kAnn, kCid, kBob, kDee}},
        {2, 3, QueueMove::Down, {kAnn, kBob, kDee, kCid}},  // the second last goes to the end
        {0, 3, QueueMove::ToBottom, {kBob, kCid, kDee, kAnn}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        TUserManage ownStore;
        RosterViews ownViews{viewer};
        ownViews.attachTo(ownStore);
        std::vector<std::int32_t> ownHolders;
        test::FakeRoomView ownView;
        RoomMics room{loop, link, ownView, tracker, identity, ownStore, ownViews, ownHolders};
        for (std::int32_t id : {kAnn, kBob, kCid, kDee, 300}) {
            MemberRecord record = test::member(id, "m");
            ownStore.add(record);
            // Member 300 is the manager who makes the move. It has to be in the store, since the
            // message is dropped for an unknown manager, but it must not stand in the queue.
            if (id != 300) room.micTaken(taken(id, "m", id, 0, 6, -1));
        }
        const std::int32_t movedId = std::vector<std::int32_t>{kAnn, kBob, kCid, kDee}.at(
            static_cast<std::size_t>(c.oldIndex));
        // The message carries the whole queue as it stands after the move.
        std::vector<UserId> list;
        for (std::int32_t id : c.after) list.push_back(UserId{id});
        room.queueReordered(
            buildMicQueueReordered({UserId{300}, c.oldIndex, UserId{movedId}, c.newIndex,
                                    static_cast<std::uint8_t>(c.direction), list}));
        const MemberList& queue = ownViews.list(RosterViews::kMicQueue);
        std::vector<std::int32_t> shown;
        for (std::size_t i = 0; i < queue.count(); ++i) shown.push_back(queue.at(i).userId);
        EXPECT_EQ(shown, c.after);
        // Positions must be renumbered along with the view: the first gets 0 and the last 3,
        // whichever member was moved.
        EXPECT_EQ(ownStore.find(c.after[0])->queuePosition, 0);
        EXPECT_EQ(ownStore.find(c.after[3])->queuePosition, 3);
        EXPECT_EQ(ownView.lines.back().text, sys("用户m(300)调整麦序成功！"));
        EXPECT_EQ(ownView.lines.back().pane, ChatPane::Public);
    }
}

TEST_F(RoomMicsTest, CountdownRunsOnlyForLimitedMicTime) {
    start();
    add(kAnn, "ann");
    add(kBob, "bob");
    mics.micTaken(taken(kAnn, "ann", kAnn, 0, 1, 0, 60000));
    // An allowed time of -1 means no limit, so Bob's used time stays 0 below and no time is shown
    // for him.
    mics.micTaken(taken(kBob, "bob", kBob, 0, 1, 1, -1));
    media.calls.clear();
    loop.advance(150);  // under the 200 ms step: nothing yet
    EXPECT_TRUE(media.calls.empty());
    loop.advance(150);
    // Time is charged by the clock, not by the step: 150 + 150 ms have passed, so 60000 - 300 =
    // 59700 comes in a single call.
    EXPECT_EQ(media.calls, std::vector<std::string>{"time 0 59700"});
    EXPECT_EQ(store.find(kAnn)->micTimeUsedMs, 300);
    loop.advance(300);
    EXPECT_EQ(media.calls.back(), "time 0 59400");
    EXPECT_EQ(store.find(kBob)->micTimeUsedMs, 0);
    // The receivers' question: limited time, or an ordinary member on the public mic.
    EXPECT_TRUE(mics.showsCountdown(kAnn));
    // Bob has no limit but is an ordinary member on the public mic, which is enough.
    EXPECT_TRUE(mics.showsCountdown(kBob));
    // Manager level 1 and no limit: Cid meets neither condition. An unknown id gets false as well.
    add(kCid, "cid", 2, 1);
    mics.micTaken(taken(kCid, "cid", kCid, 0, 1, 2, -1));
    EXPECT_FALSE(mics.showsCountdown(kCid));
    EXPECT_FALSE(mics.showsCountdown(999));
}

TEST_F(RoomMicsTest, ManagerOperationsByRights) {
    add(kAnn, "ann");
    // A mic state set directly in the record, without an entry in holders. Bob and Cid thus each
    // cover one of the two ways a member counts as being on a mic.
    add(kBob, "bob").micState = 3;
    add(kCid, "cid");
    start(0);
    mics.putOnOrForceOff(kAnn);
    mics.addMicTime(kAnn);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"system1 " + sys(kNoRights), "system1 " + sys(kNoRights)}));
    EXPECT_TRUE(link.sent.empty());

    // Rights can change after start(), and the next operation must go by the new ones.
    mics.setOwnRights(kManagerRights, kAllMicRights);
    mics.putOnOrForceOff(kOwnId);  // never oneself
    EXPECT_TRUE(link.sent.empty());
    // holders is shared with mics, so an entry pushed here is seen at once. Ann has neither a mic
    // state nor an entry and is put on, Bob is forced off for his state, and Cid for this entry.
    holders.push_back(kCid);
    mics.putOnOrForceOff(kAnn);
    mics.putOnOrForceOff(kBob);
    mics.putOnOrForceOff(kCid);
    mics.addMicTime(kCid);
    ASSERT_EQ(link.sent.size(), 4U);
    EXPECT_EQ(recordCommand(link.sent[0]), cmd::kPutOnMic);
    EXPECT_EQ(idValue(readPutOnMicRequest(link.sent[0]).memberId), kAnn);
    EXPECT_EQ(readPutOnMicRequest(link.sent[0]).ownNickname, "me");
    EXPECT_EQ(recordCommand(link.sent[1]), cmd::kForceOffMic);  // a private mic
    EXPECT_EQ(recordCommand(link.sent[2]), cmd::kForceOffMic);  // a holder
    EXPECT_EQ(recordCommand(link.sent[3]), cmd::kAddMicTime);
    EXPECT_EQ(idValue(readAddMicTimeRequest(link.sent[3]).memberId), kCid);
}

// Put on and force off named one way: the request is the one asked for, whatever the room
// knows of the member's mic, and the rights are checked the same way.
TEST_F(RoomMicsTest, PutOnAndForceOffNamedOneWay) {
    add(kAnn, "ann");
    add(kCid, "cid");
    // With this entry putOnOrForceOff would pick force off for Cid. putOn below must ignore it.
    holders.push_back(kCid);
    start(0);
    mics.forceOff(kCid);
    EXPECT_EQ(texts(), std::vector<std::string>{"system1 " + sys(kNoRights)});
    EXPECT_TRUE(link.sent.empty());

    mics.setOwnRights(kManagerRights, kAllMicRights);
    mics.putOn(kOwnId);
    mics.forceOff(kOwnId);
    EXPECT_TRUE(link.sent.empty());
    mics.putOn(kCid);     // already a holder: the server answers
    mics.forceOff(kAnn);  // holds nothing here: the server answers
    ASSERT_EQ(link.sent.size(), 2U);
    EXPECT_EQ(recordCommand(link.sent[0]), cmd::kPutOnMic);
    EXPECT_EQ(idValue(readPutOnMicRequest(link.sent[0]).memberId), kCid);
    EXPECT_EQ(recordCommand(link.sent[1]), cmd::kForceOffMic);
    EXPECT_EQ(idValue(readForceOffMicRequest(link.sent[1]).memberId), kAnn);
}

TEST_F(RoomMicsTest, OperationAnswerTexts) {
    start();
    // Refusals for lack of rights are shown as kind 1 and the other results as kind 2. Force off
    // is the only one of the four operations that shows a line for result 0.
    const struct {
        Bytes answer;
        std::string kind;
        std::string_view text;
    } cases[] = {
        {buildPutOnMicAnswer(1), "system1", kPutOnNoRight},
        {buildPutOnMicAnswer(3), "system2", kPutOnFull},
        {buildPutOnMicAnswer(4), "system2", kPutOnNoMember},
        {buildPutOnMicAnswer(5), "system2", kPutOnAlreadyOn},
        {buildPutOnMicAnswer(6), "system2", kPutOnProtected},
        {buildPutOnMicAnswer(-2), "system2", kPutOnGuest},
        {buildForceOffMicAnswer(0), "system2", kForceOffDone},
        {buildForceOffMicAnswer(1), "system1", kForceOffLowerOnly},
        {buildAddMicTimeAnswer(1), "system2", kAddTimeNoMember},
        {buildAddMicTimeAnswer(2), "system1", kAddTimeNoRight},
        {buildAddMicTimeAnswer(3), "system2", kAddTimeNotOnPublic},
        {buildReorderMicQueueAnswer(1), "system1", kReorderNoRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        view.lines.clear();
        // The command code inside each built answer picks its handler, so one table can serve all
        // four kinds of answer.
        const std::int32_t code = recordCommand(c.answer);
        if (code == cmd::kPutOnMicAnswer) mics.putOnAnswer(c.answer);
        if (code == cmd::kForceOffMicAnswer) mics.forceOffAnswer(c.answer);
        if (code == cmd::kAddMicTimeAnswer) mics.addTimeAnswer(c.answer);
        if (code == cmd::kReorderMicQueueAnswer) mics.reorderAnswer(c.answer);
        ASSERT_EQ(view.lines.size(), 1U);
        EXPECT_EQ(view.lines[0].kind, c.kind);
        EXPECT_EQ(view.lines[0].text, sys(c.text));
    }
    view.lines.clear();
    // These results have no text and must add no line. For putting on, 2 is such a gap between
    // results 1 and 3.
    mics.putOnAnswer(buildPutOnMicAnswer(0));
    mics.putOnAnswer(buildPutOnMicAnswer(2));
    mics.forceOffAnswer(buildForceOffMicAnswer(2));
    mics.addTimeAnswer(buildAddMicTimeAnswer(0));
    mics.reorderAnswer(buildReorderMicQueueAnswer(0));
    EXPECT_TRUE(view.lines.empty());
}

TEST_F(RoomMicsTest, EntryMicListStartsReceiversAndMicListRecordsState) {
    start(1 << 12);
    add(kAnn, "ann");
    add(kBob, "bob");
    add(kCid, "cid");
    // Four entries for four outcomes: Ann gets a receiver on panel 2, Bob's index is past the last
    // panel, Cid has a mic that is not on a panel, and 999 is unknown.
    const std::vector<MicEntry> entry = {{UserId{kAnn}, 2, 1, 0x0100007F, 7000, 5, 60000},
                                         {UserId{kBob}, 3, 1, 0, 0, 0, 0},  // beyond the panels
                                         {UserId{kCid}, -1, 2, 0, 0, 0, 0},
                                         {UserId{999}, 0, 1, 0, 0, 0, 0}};
    // A leftover entry that the list must remove, which shows that holders is replaced and not
    // added to.
    holders.push_back(55);
    mics.entryMicList(buildEntryMicList(entry));
    // Bob counts as a holder although his index starts no receiver. Only the unknown 999 is left
    // out.
    EXPECT_EQ(holders, (std::vector<std::int32_t>{kAnn, kBob, kCid}));
    EXPECT_EQ(mics.shownOn(2), kAnn);
    EXPECT_EQ(mics.shownOn(0), std::nullopt);
    // Counts one exact call instead of comparing the whole list. The single letter m comes from
    // the one right given in start().
    EXPECT_EQ(std::ranges::count(media.calls, std::string("start 2 201 m")), 1);
    EXPECT_EQ(store.find(kAnn)->micTimeAllowedMs, 60000);
    EXPECT_EQ(store.find(kCid)->micState, 2);

    // This message replaces the holders as well, so Ann and Cid drop out and Bob alone remains.
    mics.micList(buildMicList(std::vector<MicEntry>{{UserId{kBob}, 0, 1, 9, 8, 1, 2}}));
    EXPECT_EQ(holders, std::vector<std::int32_t>{kBob});
    EXPECT_EQ(store.find(kBob)->publicMicIndex, 0);
    EXPECT_EQ(store.find(kBob)->mediaPort, 8);

    const UserId queue[] = {UserId{kCid}, UserId{999}, UserId{kAnn}};
    mics.queuePositions(buildMicQueuePositions(queue));
    // The unknown 999 is skipped but still uses up place 1, so Ann's position is 2 although the
    // view shows her second of two.
    EXPECT_EQ(store.find(kAnn)->queuePosition, 2);
    EXPECT_EQ(store.find(kAnn)->micState, 6);
    EXPECT_EQ(queueView(), (std::vector<std::int32_t>{kCid, kAnn}));
}

TEST_F(RoomMicsTest, ListenAndWatchSwitches) {
    start();
    add(kAnn, "ann");
    // The media side is told even though nobody is on panel 0 yet. The sense is turned round:
    // watch off is reported as paused 1. The two calls after it name no existing mic and report
    // nothing.
    mics.setWatch(0, false);
    mics.setListen(5, false);  // no such mic
    mics.setWatch(-1, false);
    EXPECT_EQ(media.calls, std::vector<std::string>{"all 0 1"});
    mics.micTaken(taken(kAnn, "ann", kAnn, 0, 1, 0));
    EXPECT_EQ(media.calls.back(), "panel 0 1");  // the panel only; the transport keeps going
    // Watching and listening are separate switches, so turning one off leaves the other on.
    EXPECT_TRUE(mics.listening(0));
    EXPECT_FALSE(mics.watching(0));
    mics.setOwnAudio(true);  // no sender yet
    // The last call is still the panel's, so without a sender the audio switch calls nothing.
    EXPECT_EQ(media.calls.back(), "panel 0 1");
}

TEST_F(RoomMicsTest, TimeAddedAndVideoClosedLines) {
    start();
    add(kAnn, "ann");
    // The first member receives the time and the second gives it. Here the giver is the own user,
    // so the line begins with "你".
    mics.timeAdded(buildMicTimeAdded({UserId{kAnn}, "ann", UserId{kOwnId}, "me"}));
    EXPECT_EQ(texts().back(), "system0 " + sys("你 给 ann(201) 增加5分钟麦时"));
    mics.videoClosed(buildVideoClosed({UserId{kAnn}, "ann"}));
    EXPECT_EQ(texts().back(), "system2 " + sys("用户ann(201)关闭了视频"));
    mics.videoClosed(buildVideoClosed({UserId{kOwnId}, "me"}));
    // Still two lines: the own user closing the video is not announced.
    EXPECT_EQ(view.lines.size(), 2U);
}

TEST(RoomMicsSession, TheSessionHandsEveryMicMessageToTheMics) {
    ManualEventLoop loop{1000};
    test::FakeRoomLink link;
    test::FakeRoomView view;
    AccountFigures figures;
    // The file check answers false for any path, so the result does not depend on what is on the
    // disk.
    RoomSession session(loop, link, view, RoomSettings{}, figures,
                        Roster::Setup{.levelFormat = {},
                                      .fileExists = [](const auto&) { return false; },
                                      .programFolder = {}});
    OwnUserRecord user;
    user.userId = kOwnId;
    user.micRights = kAllMicRights;
    session.start(user, RoomDescriptor{}, 0);
    // Eight bytes hold the magic and the code and no body. A true result shows that the session
    // takes the code, and the handlers have to cope with so short a record.
    for (std::int32_t code : {cmd::kMicStateList, cmd::kMicQueuePositions, cmd::kMemberTookMic,
                              cmd::kMicTimeAdded, cmd::kMicQueueReordered, cmd::kMemberClosedVideo,
                              cmd::kMemberLeftMic, cmd::kMediaSendingGranted, cmd::kPublicMicList,
                              cmd::kMicRequestAnswer, cmd::kForceOffMicAnswer, cmd::kPutOnMicAnswer,
                              cmd::kAddMicTimeAnswer, cmd::kReorderMicQueueAnswer}) {
        EXPECT_TRUE(session.dispatch(test::message(code, 8))) << code;
    }
    // After all those bare messages the mics still accept a request, which needs the mic rights
    // given in start().
    session.mics().requestMic(1);
    EXPECT_EQ(link.withCode(cmd::kMicRequest).size(), 1U);
    session.dispatch(buildMicRequestAnswer({kOwnId, 2}));
    EXPECT_EQ(view.lines.back().text, std::string(kSystemTitleShort) + "|你已在麦序|");
}

TEST(MicMenu, EntriesFollowTheMicRightsAndTheRoomKind) {
    // Bits 0 and 1 enable the first two entries. The last entry leaves the mic, with the same kind
    // 0 that requestMic() takes, and is enabled without any right.
    const auto entries = micMenu(0b000011, 1);
    std::vector<bool> enabled;
    for (const MicMenuEntry& entry : entries) enabled.push_back(entry.enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, false, false, true}));
    EXPECT_EQ(entries[6].caption, "下麦");
    EXPECT_EQ(entries[6].kind, 0);
    EXPECT_TRUE(entries[6].separatorBefore);
    // The entry at index 2 stays hidden with no rights and with all of them.
    for (std::int32_t rights : {0, 0b111111}) EXPECT_FALSE(micMenu(rights, 1)[2].visible);

    EXPECT_TRUE(micMenu(0b111111, 1)[4].enabled);
    // Same rights, different room kind: only the entry at index 4 is switched off, while the one
    // at index 5 stays enabled.
    EXPECT_FALSE(micMenu(0b111111, 8)[4].enabled);  // no guest fee mic in a room of kind 8
    EXPECT_TRUE(micMenu(0b111111, 8)[5].enabled);
}

TEST(MicMenu, TheAudioSendSwitchStartsOffAndTheFirstClickTurnsItOn) {
    AudioSendSwitch audio;
    EXPECT_FALSE(audio.on());
    // toggle() returns the state after the change, so two calls give true and then false.
    EXPECT_TRUE(audio.toggle());
    EXPECT_FALSE(audio.toggle());
}

}  // namespace
}  // namespace kiv
