// A room that loses its server: it says so, holds what the user types, and comes back in the
// same views, by itself when the server kept its place or through a re-entry when it did not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RoomFakes.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/ChatMessages.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomMessages.h"
#include "room/RoomSession.h"
#include "room/texts.h"

namespace kiv {
namespace {

using test::Bytes;

// The session takes this id from the user record, and the first entry of each member list below
// carries it too, so the room finds its own user among the members.
constexpr std::int32_t kOwnId = 100;
constexpr std::int32_t kRoomId = 4321;
constexpr std::uint32_t kServer = 0x0100007F;
// The waits that cross or stop short of the silence are built from this value and
// LinkWatch::kCheckMs. The fixed waits of 1000 and 2000 ms after a return must stay below it, or
// the room would be cut off again before the check.
constexpr std::uint32_t kSilenceMs = 3000;

MemberRecord member(std::int32_t id, std::string nickname) {
    MemberRecord record;
    record.userId = id;
    record.nickname = std::move(nickname);
    record.userType = 2;
    return record;
}

// Holds the fakes, the account and the room, but leaves the session unbuilt, so a test can still
// change user or room before it calls started().
class RoomReconnect : public ::testing::Test {
protected:
    RoomReconnect() {
        user.userId = kOwnId;
        user.entryKey = 77;
        user.userType = 2;
        user.nickname = "me";
        room.roomId = kRoomId;
        room.name = "大厅";
        room.networkLine = 2;
        room.welcome[0] = "welcome";
    }

    // Brings the room to its normal running state: joined under session key 111, with members 100,
    // 200 and 300. Both answers go through arrive(), so the silence that later tests measure
    // starts at the member list.
    RoomSession& started() {
        session = std::make_unique<RoomSession>(
            loop, link, view,
            RoomSettings{.roomPorts = {20011, 20022, 20033},
                         .clientId = 9,
                         .adapterAddress = "00AABBCCDDEE",
                         .silenceMs = kSilenceMs},
            figures,
            Roster::Setup{.levelFormat = {},
                          .fileExists = [](const auto&) { return false; },
                          .programFolder = {}});
        // Set before start() so that no change of link state can be missed; the tests compare the
        // whole list of changes.
        session->setOnLinkState([this](std::int32_t id, bool interrupted) {
            linkStates.emplace_back(id, interrupted);
        });
        session->start(user, room, kServer);
        arrive(buildJoinAnswer({SessionKey{111}, 1}));
        const MemberRecord present[] = {member(kOwnId, "me"), member(200, "two"),
                                        member(300, "three")};
        arrive(buildMemberList(present));
        return *session;
    }

    // A record from the server, as the link counts it.
    void arrive(Bytes record) {
        link.inbound.push_back(std::move(record));
        // Pushing into inbound does not touch this count, so it is raised by hand. The advance of
        // one timer interval then lets the session's own tick take the record, rather than a
        // direct call to dispatch().
        ++link.heard.heardRecords;
        loop.advance(RoomSession::kTimerIntervalMs);
    }

    // Waits one check longer than the silence, because the loss is noticed at a check and not at
    // the exact millisecond. ASSERT_TRUE ends this helper alone, so the calling test goes on after
    // a failure here.
    void loseTheServer() {
        loop.advance(kSilenceMs + LinkWatch::kCheckMs);
        ASSERT_TRUE(session->interrupted());
    }

    // Returns the text when the line went out, and nothing when it was held or turned down. The
    // caller tells those two apart by counting kLineHeld and kLineNotSent in the view.
    std::optional<std::string> say(const std::string& text) {
        SendChatArgs line;
        line.userIdFrom = kOwnId;
        line.nickNameTo = "大家";
        line.html = text;
        return session->chat().sendChat(line);
    }

    // The texts of the chat requests sent so far, in order, with the session key they quote.
    std::vector<std::pair<std::string, std::int32_t>> sentLines() const {
        std::vector<std::pair<std::string, std::int32_t>> lines;
        for (const Bytes& record : link.withCode(cmd::kChat)) {
            lines.emplace_back(readChatRequest(record)->text, readRoomHeader(record).sessionKey);
        }
        return lines;
    }

    // Counts lines that contain the part, not occurrences: a line with it twice adds one. Lines of
    // both panes are counted.
    std::size_t count(const std::string& part) const {
        std::size_t found = 0;
        for (const test::Line& line : view.lines) {
            if (line.text.find(part) != std::string::npos) ++found;
        }
        return found;
    }

    ManualEventLoop loop{1000};
    test::FakeRoomLink link;
    test::FakeRoomView view;
    AccountFigures figures;
    OwnUserRecord user;
    RoomDescriptor room;
    // Declared after the loop, link, view and figures it is built on, so it is destroyed before
    // them. That order matters because a session that goes away still sends its leave request
    // through the link.
    std::unique_ptr<RoomSession> session;
    std::vector<std::pair<std::int32_t, bool>> linkStates;
};

// With 3000 ms of silence, the first wait ends one check past 1500 ms and finds one probe. The
// second ends one check before 3000 ms and finds the room still up; the third ends one check after
// it and finds the loss reported.
TEST_F(RoomReconnect, ASilentServerIsProbedThenTheRoomSaysItLostItAtTheSetSilence) {
    started();
    const std::size_t keepAlivesBefore = link.withCode(cmd::kKeepAlive).size();
    loop.advance(kSilenceMs / 2 + LinkWatch::kCheckMs);
    EXPECT_EQ(link.withCode(cmd::kKeepAlive).size(), keepAlivesBefore + 1) << "an early probe";
    loop.advance(kSilenceMs / 2 - 2 * LinkWatch::kCheckMs);
    EXPECT_FALSE(session->interrupted());
    EXPECT_EQ(count(std::string(kLinkInterrupted)), 0U);
    loop.advance(2 * LinkWatch::kCheckMs);
    ASSERT_TRUE(session->interrupted());
    EXPECT_EQ(count(std::string(kLinkInterrupted)), 1U);
    EXPECT_EQ(view.tabMarks, 1);
    EXPECT_EQ(view.states, std::vector<bool>{true});
    EXPECT_EQ(linkStates, (std::vector<std::pair<std::int32_t, bool>>{{kRoomId, true}}));
    // Ten more silences pass with no answer, so a notice tied to each check or each elapsed
    // silence would show up as a second line.
    loop.advance(10 * kSilenceMs);
    EXPECT_EQ(count(std::string(kLinkInterrupted)), 1U) << "said once";
}

// Follows the held lines from typing to sending. Five fit in the hold and the sixth is turned down
// at once, so the user learns that it is lost instead of finding it missing later.
TEST_F(RoomReconnect, LinesTypedMeanwhileAreHeldAndGoOutOnceInOrderAfterTheRejoin) {
    started();
    loseTheServer();
    for (const char* text : {"one", "two", "three", "four", "five"}) {
        EXPECT_EQ(say(text), std::nullopt) << "not shown as said";
    }
    EXPECT_EQ(say("six"), std::nullopt);
    EXPECT_EQ(count(std::string(kLineHeld)), 5U);
    EXPECT_EQ(count(std::string(kLineNotSent)), 1U) << "the hold is full";
    EXPECT_TRUE(sentLines().empty());

    // A new entry key shows that the rejoin reads the user record it is given and not the one from
    // start(). The join quotes session key 0, since the old key 111 means nothing until the server
    // answers.
    user.entryKey = 88;
    session->rejoin(user, room, kServer);
    EXPECT_EQ(link.closes, 0) << "the same server keeps the same link";
    const auto joins = link.withCode(cmd::kJoin);
    ASSERT_EQ(joins.size(), 2U);
    EXPECT_EQ(readRoomHeader(joins[1]).entryKey, 88);
    EXPECT_EQ(readRoomHeader(joins[1]).sessionKey, 0);
    EXPECT_TRUE(sentLines().empty()) << "held until the server has let us in";

    // The join answer releases the hold, and each line quotes the new key 555. The key must be
    // taken before the lines are sent, or they would still carry 111 or 0.
    arrive(buildJoinAnswer({SessionKey{555}, 2}));
    EXPECT_FALSE(session->interrupted());
    EXPECT_EQ(count(std::string(kLinkBack)), 1U);
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"one", 555}, {"two", 555}, {"three", 555}, {"four", 555}, {"five", 555}};
    EXPECT_EQ(sentLines(), expected);
    EXPECT_EQ(count("welcome"), 1U) << "the views keep the first welcome";
    EXPECT_EQ(view.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(linkStates.back(), std::make_pair(kRoomId, false));

    // Stops one check short of the silence, so the room stays up while any line left in the hold
    // would have time to go out again.
    loop.advance(kSilenceMs - LinkWatch::kCheckMs);
    EXPECT_EQ(sentLines(), expected) << "sent once";
    EXPECT_EQ(say("seven"), std::optional<std::string>("seven"));
}

// A phrase or a throw is turned down with its own notice and forgotten. The keep-alive answer then
// brings the room back, which is when anything held would appear on the link.
TEST_F(RoomReconnect, FunPhrasesAndDiceAreRefusedWhileCutOffNotHeld) {
    started();
    loseTheServer();
    session->chat().sendFunPhrase(200, 7);
    session->chat().throwDice();
    EXPECT_EQ(count(std::string(kNotWhileInterrupted)), 2U);
    EXPECT_TRUE(link.withCode(cmd::kFunPhrase).empty());
    EXPECT_TRUE(link.withCode(cmd::kDice).empty());
    arrive(buildKeepAliveAnswer({111, 1}));
    EXPECT_TRUE(link.withCode(cmd::kFunPhrase).empty()) << "nothing was held";
    loop.advance(2000);  // past the dice's own pause since the room opened
    session->chat().throwDice();
    EXPECT_EQ(link.withCode(cmd::kDice).size(), 1U);
}

// The two lines are typed 1000 ms apart so that the one-second pause cannot be the reason either
// is refused. After the join answer the first goes out within 1000 ms, and the second not at 900
// ms but by 1000 ms after that.
TEST_F(RoomReconnect, HeldLinesKeepTheServersPauseBetweenLines) {
    room.chatIntervalSeconds = 1;
    started();
    loseTheServer();
    EXPECT_EQ(say("one"), std::nullopt);
    loop.advance(1000);
    EXPECT_EQ(say("two"), std::nullopt);
    session->rejoin(user, room, kServer);
    arrive(buildJoinAnswer({SessionKey{555}, 2}));
    EXPECT_TRUE(sentLines().empty()) << "the server counts the pause from the join";
    loop.advance(1000);
    ASSERT_EQ(sentLines().size(), 1U);
    EXPECT_EQ(sentLines()[0].first, "one");
    loop.advance(900);
    EXPECT_EQ(sentLines().size(), 1U);
    loop.advance(100);
    ASSERT_EQ(sentLines().size(), 2U);
    EXPECT_EQ(sentLines()[1].first, "two");
}

// The answer carries the old key 111, so the room returns on the place it had: no second join is
// sent, and the held line goes out under 111 instead of a new key.
TEST_F(RoomReconnect, AServerThatKeptOurPlaceAnswersTheProbeAndTheRoomIsBackWithoutARejoin) {
    started();
    loseTheServer();
    EXPECT_EQ(say("held"), std::nullopt);
    arrive(buildKeepAliveAnswer({111, 1}));
    EXPECT_FALSE(session->interrupted());
    EXPECT_EQ(count(std::string(kLinkBack)), 1U);
    EXPECT_EQ(link.withCode(cmd::kJoin).size(), 1U);
    ASSERT_EQ(sentLines().size(), 1U);
    EXPECT_EQ(sentLines()[0], std::make_pair(std::string("held"), 111));
    // The hall's late re-entry finds the room back and changes nothing.
    session->rejoin(user, room, kServer);
    EXPECT_EQ(link.withCode(cmd::kJoin).size(), 1U);
}

// A different address makes the session close the link and connect again, unlike a rejoin to the
// same server. The new list drops 200 and adds 400, which would normally be worth a leaving and an
// entry line.
TEST_F(RoomReconnect, TheListAfterTheRejoinReplacesTheMembersWithoutALine) {
    started();
    loseTheServer();
    session->rejoin(user, room, 0x0200007F);
    EXPECT_EQ(link.closes, 1) << "another server: a new link";
    EXPECT_EQ(link.address, 0x0200007FU);
    arrive(buildJoinAnswer({SessionKey{555}, 2}));
    const std::size_t linesBefore = view.lines.size();
    const MemberRecord present[] = {member(kOwnId, "me"), member(300, "three"),
                                    member(400, "four")};
    arrive(buildMemberList(present));
    EXPECT_EQ(view.lines.size(), linesBefore) << "no entry or leaving lines";
    const TUserManage& store = session->store();
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < store.count(); ++i) ids.push_back(store.at(i).userId);
    // The ids come out in the order of the list just received, which shows the store was replaced
    // and not merged with the earlier members.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{kOwnId, 300, 400}));
}

// Builds the session with default settings instead of started(), so no silence is set. A full
// minute without a record is twenty times the silence used above, yet the room neither cuts itself
// off nor says anything.
TEST_F(RoomReconnect, WithoutASilenceSettingNothingWatchesTheRoom) {
    session =
        std::make_unique<RoomSession>(loop, link, view, RoomSettings{}, figures, Roster::Setup{});
    session->start(user, room, kServer);
    loop.advance(60000);
    EXPECT_FALSE(session->interrupted());
    EXPECT_EQ(count(std::string(kLinkInterrupted)), 0U);
}

}  // namespace
}  // namespace kiv
