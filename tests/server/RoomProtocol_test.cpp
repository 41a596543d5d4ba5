// A whole in-process kivserver over loopback: members enter and join rooms with the client's
// own link and messages, and chat there.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <set>
#include <thread>

#include "chat/ChatRelays.h"
#include "foundation/DeploySettings.h"
#include "foundation/Gbk.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "foundation/PollEventLoop.h"
#include "foundation/WireRecord.h"
#include "protocol/ChatMessages.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/MemberInfo.h"
#include "protocol/MemberRecord.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "server/WebRoutes.h"
#include "server/texts.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Record = ServerLink::Record;
constexpr std::int32_t kHallRoom = 1001;  // line 1, open to registered members and guests
// Line 2; guests may not chat publicly there, registered users keep a 5 s pause.
constexpr std::int32_t kNewcomersRoom = 1005;
constexpr int kNewcomersLine = 1;
constexpr std::int32_t kGuestId = 0;

// One logged-in member with his hall link and his room link.
struct Client {
    Client(EventLoop& loop, const TEncrypt& cipher) : hall(loop, cipher), room(loop, cipher) {}
    // A link's queue goes before its receive thread stops; closing first stops the thread.
    ~Client() {
        room.close();
        hall.close();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    // Two separate links, because the hall and the room lines listen on different ports.
    ServerLink hall;
    ServerLink room;
    // Filled in two steps: enterRoom() sets the user, room and entry key and leaves the session
    // fields at 0; join() then adds the session key and word from the server's answer. Requests
    // that need a joined member are sent with this identity, so both steps must come first.
    SessionIdentity identity;
};

// The server runs on its own loop thread inside running_, while the test thread drives the client
// links. Room state is therefore changed through running_.onLoop, and what clients do is observed
// through the records they receive. The usual path for a member is login(), enterRoom(), then
// join().
class RoomProtocol : public ::testing::Test {
protected:
    static std::optional<Record> await(ServerLink& link, std::int32_t code) {
        // The callback is told the codes passed over on the way to the wanted one; here they do
        // not matter. Records passed over are gone, so wait for records in the order in which they
        // are sent.
        return awaitRecord(link, code, [](std::int32_t) {});
    }

    // Nothing of `code` arrives while a probe sent after it is answered.
    static bool nothingBefore(Client& client, std::int32_t code) {
        // The keep-alive serves as a marker: the server answers it, so a record sent to this
        // client beforehand should come in ahead of that answer. It carries the client's session,
        // so join() must have run. Other records read on the way are dropped.
        std::array<std::uint8_t, 32> keepAlive{};
        RecordWriter writer(keepAlive);
        writeRoomHeader(writer, cmd::kKeepAlive, client.identity);
        client.room.send(keepAlive);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            auto inbound = client.room.takeRecord();
            if (!inbound) {
                std::this_thread::yield();
                continue;
            }
            const std::int32_t got = recordCommand(inbound->record);
            if (got == code) return false;
            if (got == cmd::kKeepAliveAnswer) return true;
        }
        // Running out of time counts as failure as well. Otherwise a server that had stopped
        // answering would pass for one that rightly kept silent.
        return false;
    }

    // Logs in and enters, but does not join: the member then holds an admission and is not yet in
    // the member list. Cases that need him present call join() next.
    std::unique_ptr<Client> enter(std::int32_t userId, std::int32_t roomId = kHallRoom,
                                  int line = 0) {
        auto client = std::make_unique<Client>(clientLoop_, cipher_);
        login(*client, userId, roomId);
        EXPECT_EQ(enterRoom(*client, userId, roomId, line).refusal, "");
        return client;
    }

    // Another room link of a member logged in already, as a second room window would have.
    std::unique_ptr<Client> enterAgain(std::int32_t userId, std::int32_t roomId = kHallRoom) {
        // No hall login here, so the account must already hold a session from an earlier enter().
        // The new Client has its own room link, which the server sees as another port.
        auto client = std::make_unique<Client>(clientLoop_, cipher_);
        EXPECT_EQ(enterRoom(*client, userId, roomId, 0).refusal, "");
        return client;
    }

    void login(Client& client, std::int32_t userId, std::int32_t roomId) {
        client.hall.open();
        client.hall.setServer(loopback(), server_->hallPort());
        LoginRequest login;
        login.userId = userId;
        // The same instance key at each login. A repeated login on the same hall link therefore
        // looks like the same client coming back, while one from a new Client differs by its link.
        login.instanceKey = 4242;
        login.passwordDigest = md5Hex(kDemoPassword);
        client.hall.send(buildLoginRequest(login));
        // If no answer came, an empty record is decoded instead of an empty optional being
        // dereferenced, and the expectations below report the failure.
        const LoginAnswer logged =
            readLoginAnswer(await(client.hall, cmd::kLoginAnswer).value_or(Record{}));
        EXPECT_EQ(logged.userId, userId);
        // As the client does: ask the hall where the room is, which also shows the server
        // that this address holds a session, before it answers the large room entry.
        client.hall.send(
            buildRoomQuery({userId, 0, 0, logged.sessionKey, logged.sessionWord}, roomId));
        EXPECT_TRUE(await(client.hall, cmd::kWhereIsRoomAnswer));
    }

    EnterRoomAnswer enterRoom(Client& client, std::int32_t userId, std::int32_t roomId, int line) {
        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = roomId;
        // A guest has no password, so his digest stays unset.
        if (userId != kGuestId) request.passwordDigest = md5Hex(kDemoPassword);
        // An open link is kept, so that entering a second time comes from the same port. The
        // rejoin cases depend on this to tell a returning window from a second one.
        if (!client.room.isOpen()) client.room.open();
        client.room.setServer(loopback(), server_->roomPort(line));
        client.room.send(buildEnterRoomRequest(request));
        EnterRoomAnswer entered =
            readEnterRoomAnswer(await(client.room, cmd::kEnterRoomAnswer).value_or(Record{}));
        // The whole identity is replaced, and the session key and word go back to 0. A member who
        // enters again must therefore join again before he can chat.
        client.identity = {userId, roomId, entered.user.entryKey, 0, 0};
        return entered;
    }

    void join(Client& client) {
        std::array<std::uint8_t, 76> request{};
        RecordWriter writer(request);
        writeRoomHeader(writer, cmd::kJoin, client.identity);
        client.room.send(request);
        const auto answer = await(client.room, cmd::kJoinAnswer);
        // Leaves join() only, not the calling test. It also means that a join which is expected to
        // be dropped cannot go through this helper; such cases write the request themselves.
        ASSERT_TRUE(answer);
        const RecordReader reader(*answer);
        // The session key takes bytes 20 to 23 of the answer and the session word follows at 24.
        // From here on the identity is accepted for chat and other requests.
        client.identity.sessionKey = reader.getI32(20);
        client.identity.sessionWord = reader.getI16(24);
    }

    static std::vector<std::int32_t> listedIds(const Record& list) {
        const RecordReader reader(list);
        std::vector<std::int32_t> ids;
        // The number of members is at byte 20 and the entries start at 24, 122 bytes each, so the
        // second one begins at 24 + 122 = 146.
        for (std::int32_t i = 0; i < reader.getI32(20); ++i)
            ids.push_back(MemberRecord::decode(std::span(list).subspan(24 + i * 122, 122)).userId);
        // Sorted, so that comparisons do not depend on the order in which the server lists its
        // members.
        std::ranges::sort(ids);
        return ids;
    }

    // Addressee 0 without whisper is a public line to the whole room.
    static void chat(Client& client, std::int32_t to, bool whisper, std::string_view text) {
        ChatRequestArgs args;
        args.userIdTo = to;
        args.whisper = whisper;
        args.fontName = "宋体";
        args.html = text;
        client.room.send(buildChatRequest(client.identity, args).record);
    }

    // Members the server plays itself, entered on its loop thread; how many were taken.
    std::size_t addPlayed(std::int32_t roomId, const std::vector<std::int32_t>& ids) {
        return running_.onLoop([&] {
            std::size_t added = 0;
            for (const std::int32_t id : ids) {
                MemberRecord member;
                member.userId = id;
                member.nickname = "演员" + std::to_string(id);
                // A refused member is simply not counted, so callers compare the result with the
                // number of ids they passed.
                if (server_->roomServer().addVirtualMember(roomId, member)) ++added;
            }
            return added;
        });
    }

    // The member column of the room's row on the hall page, "N / M".
    std::string hallPageCount(std::int32_t roomId) {
        // A failed step returns a short text in place of a count, so a failed comparison shows how
        // far the search got.
        httplib::Client web("127.0.0.1", server_->httpPort());
        const auto page = web.Get(std::string(kHallPath));
        if (!page) return "no page";
        const std::size_t start = page->body.find("kivroomid:" + std::to_string(roomId) + ",0");
        if (start == std::string::npos) return "no row";
        const std::string row = page->body.substr(start);
        // Cut at the end of this room's row, so that a count from the next room cannot be picked
        // up by mistake.
        const std::string cells = row.substr(0, row.find("</tr>"));
        const std::size_t slash = cells.find(" / ");
        if (slash == std::string::npos) return "no count";
        // From the slash back to the cell's opening tag, then past its 4 characters: a cell <td>3
        // / 2</td> gives "3 / 2".
        const std::size_t open = cells.rfind("<td>", slash) + 4;
        return cells.substr(open, cells.find("</td>", slash) - open);
    }

    // Must come first: server_ and cipher_ are initialised from it. Clients are locals of the test
    // bodies, so they are closed before the server goes down.
    InProcessServer running_;
    KivServer* server_ = &running_.server();
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{running_.deploy().messageKey};
};

TEST_F(RoomProtocol, AJoinerGetsTheSessionAndTheMemberListAndTheOthersHearOfHim) {
    auto first = enter(kDemoMemberId);
    join(*first);
    EXPECT_NE(first->identity.sessionKey, 0);
    const auto firstList = await(first->room, cmd::kMemberList);
    ASSERT_TRUE(firstList);
    // The list includes the joiner himself, so the first member in an empty room gets a list of
    // one.
    EXPECT_EQ(listedIds(*firstList), std::vector<std::int32_t>{kDemoMemberId});

    auto second = enter(kDemoVipId);
    join(*second);
    const auto secondList = await(second->room, cmd::kMemberList);
    ASSERT_TRUE(secondList);
    EXPECT_EQ(listedIds(*secondList), (std::vector<std::int32_t>{kDemoMemberId, kDemoVipId}));
    const auto entered = await(first->room, cmd::kMemberEntered);
    ASSERT_TRUE(entered);
    // The newcomer's id is at byte 8 and his full member record starts at byte 20.
    EXPECT_EQ(RecordReader(*entered).getI32(8), kDemoVipId);
    const MemberRecord record = MemberRecord::decode(std::span(*entered).subspan(20));
    EXPECT_EQ(record.nickname, "VIP小红");
}

TEST_F(RoomProtocol, APublicLineReachesEveryone) {
    auto first = enter(kDemoMemberId);
    join(*first);
    auto second = enter(kDemoVipId);
    join(*second);
    auto third = enter(kDemoRoomOwnerId);
    join(*third);

    chat(*first, 0, false, "大家好");
    // The speaker is in the loop too: he gets his own public line back from the server.
    for (Client* client : {first.get(), second.get(), third.get()}) {
        const auto relay = await(client->room, cmd::kPublicChatLine);
        ASSERT_TRUE(relay);
        const auto line = readPublicChatRelay(*relay);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->speakerId, kDemoMemberId);
        EXPECT_EQ(line->speakerName, "小明");
        EXPECT_EQ(line->text, "大家好");
        EXPECT_EQ(line->fontName, "宋体");
    }
}

TEST_F(RoomProtocol, APlayedMembersLineIsToEveryoneAsAPersonsPublicLineIs) {
    // The played member must be in the room before he can be made to speak; the listener joins
    // afterwards.
    ASSERT_EQ(addPlayed(kHallRoom, {300001}), 1U);
    auto listener = enter(kDemoMemberId);
    join(*listener);
    running_.onLoop([this] {
        server_->roomServer().sayAs(kHallRoom, 300001, "晚上好");
        return true;
    });
    const auto relay = await(listener->room, cmd::kPublicChatLine);
    ASSERT_TRUE(relay);
    const auto line = readPublicChatRelay(*relay);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->speakerId, 300001);
    EXPECT_EQ(line->speakerName, "演员300001");
    EXPECT_EQ(line->targetId, 0);
    EXPECT_EQ(line->targetName, "大家");
    EXPECT_EQ(line->text, "晚上好");
}

TEST_F(RoomProtocol, ALineLongerThanALineMayBeArrivesCutToEveryone) {
    auto speaker = enter(kDemoMemberId);
    join(*speaker);
    auto listener = enter(kDemoVipId);
    join(*listener);
    std::string chinese;
    // Two bytes each in GBK, so 10000 bytes on the wire, though the UTF-8 string here takes 15000.
    for (int i = 0; i < 5000; ++i) chinese += "长";
    const std::string markup = "<P><FONT color=#ff0000>" + std::string(1200, 'x') + "</FONT></P>";
    struct Case {
        const char* what;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"1200 single-byte characters", std::string(1200, 'a')},
        {"5000 double-byte characters", chinese},
        {"a long line in markup", markup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRequestArgs args;
        args.html = c.html;
        const ChatRequest request = buildChatRequest(speaker->identity, args);
        // The cut happens while the request is built, on the client's side. The loop below then
        // checks that the shortened line still passes the server and reaches speaker and listener
        // alike.
        EXPECT_TRUE(request.cut);
        speaker->room.send(request.record);
        for (Client* client : {speaker.get(), listener.get()}) {
            const auto relay = await(client->room, cmd::kPublicChatLine);
            ASSERT_TRUE(relay);
            const auto line = readPublicChatRelay(*relay);
            ASSERT_TRUE(line);
            EXPECT_FALSE(line->text.empty());
            // Measured in GBK because the limit counts encoded bytes: a line of Chinese characters
            // reaches it with half as many characters as a line of Latin letters.
            EXPECT_LE(utf8ToGbk(line->text).size(), kMaxChatBytes);
        }
    }
}

// Names and the time come from the server; what a client chose for them is not passed on.
TEST_F(RoomProtocol, TheServerFillsTheNamesAndTimeOfALineAndDropsPicturesLeavingTheirFolder) {
    auto speaker = enter(kDemoMemberId);
    join(*speaker);
    auto listener = enter(kDemoVipId);
    join(*listener);
    const auto send = [&](std::string_view picture, std::string_view text) {
        ChatRequestArgs args;
        args.nickNameTo = "<b>站长</b>";
        args.timeText = "<img src=x>";
        args.imageFrom = picture;
        args.fontName = "宋体";
        args.html = text;
        speaker->room.send(buildChatRequest(speaker->identity, args).record);
    };
    // Both lines leave on one link, the bad one first. The first public line the listener gets
    // must then be the second one sent, which shows that the other was dropped as a whole.
    send("../../secret.bmp", "越界的图片");
    send("level3.bmp", "大家好");
    const auto relay = await(listener->room, cmd::kPublicChatLine);
    ASSERT_TRUE(relay);
    const auto line = readPublicChatRelay(*relay);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "大家好") << "the line with the picture outside its folder was relayed";
    EXPECT_EQ(line->speakerName, "小明");
    // The line had no addressee, so the server puts its own word for everyone here in place of the
    // name the client supplied.
    EXPECT_EQ(line->targetName, kEveryone);
    // The client's own time text is 11 characters long and starts with '<', so 8 characters
    // without that sign cannot have come from him.
    EXPECT_EQ(line->timeText.size(), 8U) << line->timeText;
    EXPECT_EQ(line->timeText.find('<'), std::string::npos);
}

TEST_F(RoomProtocol, AGuestLearnsAboutTheMembersInHisRoomOnly) {
    auto guest = enter(kGuestId);
    join(*guest);
    auto present = enter(kDemoMemberId);
    join(*present);
    const auto ask = [&](std::int32_t userId) {
        guest->room.send(buildMemberInfoRequest(guest->identity, UserId{userId}));
    };
    // This account exists but is not in the room, so the guest gets silence, not a refusal.
    ask(kDemoVipId);
    EXPECT_TRUE(nothingBefore(*guest, cmd::kMemberInfoAnswer));
    ask(kDemoMemberId);
    const auto answer = await(guest->room, cmd::kMemberInfoAnswer);
    ASSERT_TRUE(answer);
}

// A guest's entry carries no session: it must follow his own hall session's query of the room.
TEST_F(RoomProtocol, AGuestEntersOnlyAfterHisOwnQueryOfThatRoom) {
    auto guest = enter(kGuestId);
    join(*guest);
    // This client never logged in. The joined guest above shares his address, and that session
    // must not vouch for him.
    Client stranger(clientLoop_, cipher_);
    EXPECT_EQ(enterRoom(stranger, kGuestId, kHallRoom, 0).refusal, kEnterNotLoggedIn);
    Client other(clientLoop_, cipher_);
    login(other, kGuestId, kNewcomersRoom);
    // A guest session is not enough: this one asked about kNewcomersRoom, so kHallRoom is refused
    // and the room he did ask about lets him in.
    EXPECT_EQ(enterRoom(other, kGuestId, kHallRoom, 0).refusal, kEnterNotLoggedIn);
    EXPECT_EQ(enterRoom(other, kGuestId, kNewcomersRoom, kNewcomersLine).refusal, "");
}

TEST_F(RoomProtocol, AWhisperReachesItsAddresseeAndWhoeverSeesWhispersOnly) {
    auto first = enter(kDemoMemberId);
    join(*first);
    auto second = enter(kDemoVipId);
    join(*second);
    auto owner = enter(kDemoRoomOwnerId);  // without the right to see whispers
    join(*owner);
    auto manager = enter(kDemoSiteManagerId);  // with it
    join(*manager);

    chat(*second, kDemoMemberId, true, "悄悄话");
    for (Client* client : {first.get(), manager.get()}) {
        const auto relay = await(client->room, cmd::kPrivateChatLine);
        ASSERT_TRUE(relay);
        const auto line = readPrivateChatRelay(*relay);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->speakerId, kDemoVipId);
        EXPECT_EQ(line->speakerName, "VIP小红");
        EXPECT_EQ(line->targetId, kDemoMemberId);
        EXPECT_EQ(line->targetName, "小明");
        EXPECT_TRUE(line->whisper);
        EXPECT_EQ(line->text, "悄悄话");
    }
    EXPECT_TRUE(nothingBefore(*owner, cmd::kPrivateChatLine));
    // The sender gets no copy of his own whisper, unlike a public line, which comes back to its
    // speaker.
    EXPECT_TRUE(nothingBefore(*second, cmd::kPrivateChatLine));
}

TEST_F(RoomProtocol, AGuestMayNotChatPubliclyWhereTheRoomSaysSoButMayWhisper) {
    auto vip = enter(kDemoVipId, kNewcomersRoom, kNewcomersLine);
    join(*vip);
    auto guest = enter(kGuestId, kNewcomersRoom, kNewcomersLine);
    join(*guest);
    chat(*guest, 0, false, "游客说话");
    const auto refusal = await(guest->room, cmd::kChatRefused);
    ASSERT_TRUE(refusal);
    // A guest is told why his line was refused; the check below makes sure that it was not relayed
    // as well.
    EXPECT_EQ(readChatRefused(*refusal).reason,
              static_cast<std::int32_t>(ChatRefusalReason::PublicType));
    EXPECT_TRUE(nothingBefore(*vip, cmd::kPublicChatLine));

    // The same guest in the same room may still whisper, so the restriction applies to public
    // lines alone.
    chat(*guest, kDemoVipId, true, "游客悄悄话");
    const auto relay = await(vip->room, cmd::kPrivateChatLine);
    ASSERT_TRUE(relay);
    EXPECT_EQ(readPrivateChatRelay(*relay).value().text, "游客悄悄话");
}

TEST_F(RoomProtocol, ARegisteredMembersLineBeforeTheRoomsPauseIsDropped) {
    auto listener = enter(kDemoVipId, kNewcomersRoom, kNewcomersLine);
    join(*listener);
    auto member = enter(kDemoMemberId, kNewcomersRoom, kNewcomersLine);
    join(*member);
    auto manager = enter(kDemoSiteManagerId, kNewcomersRoom, kNewcomersLine);
    join(*manager);
    // Just joined: the registered member's pause has not passed, the manager has none.
    chat(*member, 0, false, "太快了");
    // Sent after the member's line. If that one had been relayed too, the listener would receive
    // two public lines; he must get the manager's and no other.
    chat(*manager, 0, false, "管理员说话");
    const auto relay = await(listener->room, cmd::kPublicChatLine);
    ASSERT_TRUE(relay);
    EXPECT_EQ(readPublicChatRelay(*relay).value().speakerId, kDemoSiteManagerId);
    EXPECT_TRUE(nothingBefore(*listener, cmd::kPublicChatLine));
    // A line that comes too early is dropped without a word to its sender, unlike the guest's
    // refused line above.
    EXPECT_TRUE(nothingBefore(*member, cmd::kChatRefused));
}

TEST_F(RoomProtocol, MemberInformationIsAnsweredForAKnownAccountOnly) {
    auto first = enter(kDemoMemberId);
    join(*first);
    const auto ask = [&](std::int32_t userId) {
        std::array<std::uint8_t, 30> request{};
        RecordWriter writer(request);
        writeRoomHeader(writer, cmd::kMemberInfo, first->identity);
        // The id asked about follows the room header, in the last 4 of the 30 bytes.
        writer.putI32(26, userId);
        first->room.send(request);
    };
    // This account is not in the room either, but a registered member gets an answer where a guest
    // would get none.
    ask(kDemoVipId);
    const auto answer = await(first->room, cmd::kMemberInfoAnswer);
    ASSERT_TRUE(answer);
    const MemberInfo info = MemberInfo::decode(std::span(*answer).subspan(20));
    EXPECT_EQ(info.userId, kDemoVipId);
    EXPECT_EQ(info.nickname, "VIP小红");
    EXPECT_EQ(info.sex, 1);
    EXPECT_EQ(info.age, 25);
    EXPECT_EQ(info.levelText, "VIP用户");
    // No account has this id, and the server stays silent.
    ask(4321);
    EXPECT_TRUE(nothingBefore(*first, cmd::kMemberInfoAnswer));
}

TEST_F(RoomProtocol, ABookmarkIsStoredForAMemberAndRefusedToAGuest) {
    const auto bookmark = [](Client& client) {
        std::array<std::uint8_t, 26> request{};
        RecordWriter writer(request);
        writeRoomHeader(writer, cmd::kBookmarkRoom, client.identity);
        client.room.send(request);
        return await(client.room, cmd::kBookmarkAnswer);
    };
    auto member = enter(kDemoMemberId);
    join(*member);
    // Bookmarking the same room twice succeeds both times, yet the store must list the room once.
    for (int time = 0; time < 2; ++time) {
        const auto answer = bookmark(*member);
        ASSERT_TRUE(answer);
        EXPECT_EQ(RecordReader(*answer).getI32(12), kHallRoom);
        EXPECT_EQ(RecordReader(*answer).getI32(16), 0);
    }
    EXPECT_EQ(server_->bookmarks().roomsOf(kDemoMemberId), std::vector<std::int32_t>{kHallRoom});

    auto guest = enter(kGuestId);
    join(*guest);
    const auto refused = bookmark(*guest);
    ASSERT_TRUE(refused);
    // A result of 0 means stored, so for a guest anything else will do. He does get an answer, not
    // silence.
    EXPECT_NE(RecordReader(*refused).getI32(16), 0);
}

TEST_F(RoomProtocol, ALineToAMemberWhoIsNotThereIsRefused) {
    auto first = enter(kDemoMemberId);
    join(*first);
    // The id belongs to nobody in the room. The refusal repeats it, so that the client can tell
    // which addressee is gone.
    chat(*first, 4321, true, "有人吗");
    const auto refusal = await(first->room, cmd::kChatRefused);
    ASSERT_TRUE(refusal);
    const ChatRefused read = readChatRefused(*refusal);
    EXPECT_EQ(idValue(read.userIdTo), 4321);
    EXPECT_EQ(read.reason, static_cast<std::int32_t>(ChatRefusalReason::TargetGone));
}

TEST_F(RoomProtocol, LeavingIsAnnouncedToTheOthers) {
    auto first = enter(kDemoMemberId);
    join(*first);
    auto second = enter(kDemoVipId);
    join(*second);
    std::array<std::uint8_t, 26> leave{};
    RecordWriter writer(leave);
    writeRoomHeader(writer, cmd::kLeave, second->identity);
    second->room.send(leave);
    const auto left = await(first->room, cmd::kMemberLeft);
    ASSERT_TRUE(left);
    // The announcement carries the leaver's id at byte 8 and his name at 20, so the others need
    // not look him up after he is gone.
    EXPECT_EQ(RecordReader(*left).getI32(8), kDemoVipId);
    EXPECT_EQ(RecordReader(*left).getSs(20, 30), "VIP小红");
}

TEST_F(RoomProtocol, AForgedSessionOrAStrangerIsNotHeard) {
    auto first = enter(kDemoMemberId);
    join(*first);
    auto second = enter(kDemoVipId);
    join(*second);
    const SessionIdentity real = second->identity;
    struct Case {
        const char* what;
        SessionIdentity identity;
    };
    // The first three spoil one field each of a valid identity. The last is wholly valid but
    // belongs to the other member, so it can be rejected only because it comes from the wrong
    // link.
    const Case cases[] = {
        {"session key",
         {real.userId, real.roomId, real.entryKey, real.sessionKey + 1, real.sessionWord}},
        {"session word",
         {real.userId, real.roomId, real.entryKey, real.sessionKey,
          static_cast<std::int16_t>(real.sessionWord + 1)}},
        {"entry key",
         {real.userId, real.roomId, real.entryKey + 1, real.sessionKey, real.sessionWord}},
        {"another member's id",
         {kDemoMemberId, real.roomId, first->identity.entryKey, first->identity.sessionKey,
          first->identity.sessionWord}},
    };
    for (const Case& c : cases) {
        second->identity = c.identity;
        chat(*second, 0, false, "假冒");
    }
    second->identity = real;
    // Watched from the first member's link, where a relayed public line would show up.
    EXPECT_TRUE(nothingBefore(*first, cmd::kPublicChatLine));
}

TEST_F(RoomProtocol, AJoinWithoutAnAdmissionIsDropped) {
    auto first = enter(kDemoMemberId);
    // One off from the key that was granted, so no admission matches the join.
    first->identity.entryKey += 1;
    std::array<std::uint8_t, 76> request{};
    RecordWriter writer(request);
    writeRoomHeader(writer, cmd::kJoin, first->identity);
    first->room.send(request);
    // The witness enters and joins after the bad join was sent. Once his answers are in, the
    // server has had time to handle it, so an empty queue on the first link means that no answer
    // was given.
    auto witness = enter(kDemoVipId);
    join(*witness);
    EXPECT_FALSE(first->room.takeRecord());
}

TEST_F(RoomProtocol, AJoinedMemberIsToldHisCoinsAndScore) {
    auto member = enter(kDemoMemberId);
    join(*member);
    // Nothing was asked for here: the figures follow the join by themselves.
    const auto figures = await(member->room, cmd::kAccountFigures);
    ASSERT_TRUE(figures);
    EXPECT_EQ(RecordReader(*figures).getI32(16), 1000);  // the demo member's seeded coins
    EXPECT_EQ(RecordReader(*figures).getI32(20), 500);
}

TEST_F(RoomProtocol, KeepAliveAccountPhraseAndDiceAreAnswered) {
    auto first = enter(kDemoMemberId);
    join(*first);
    auto second = enter(kDemoVipId);
    join(*second);

    // Just four numbers: the magic, the command, the user and the room. Unlike the other room
    // requests, this one carries no session fields.
    std::array<std::uint8_t, 16> query{};
    RecordWriter q(query);
    q.putI32(0, kMessageMagic);
    q.putI32(4, cmd::kAccountQuery);
    q.putI32(8, kDemoMemberId);
    q.putI32(12, kHallRoom);
    first->room.send(query);
    const auto figures = await(first->room, cmd::kAccountFigures);
    ASSERT_TRUE(figures);
    EXPECT_EQ(RecordReader(*figures).getI32(16), 1000);  // the demo member's seeded coins
    EXPECT_EQ(RecordReader(*figures).getI32(20), 500);

    // A phrase to oneself is answered to the sender with its own result code; the one below goes
    // to another member and is observed on his link.
    first->room.send(buildFunPhraseRequest(first->identity, UserId{kDemoMemberId}, 7));
    EXPECT_EQ(readFunPhraseAnswer(await(first->room, cmd::kFunPhraseAnswer).value()).result,
              static_cast<std::int32_t>(FunPhraseResult::ToSelf));
    first->room.send(buildFunPhraseRequest(first->identity, UserId{kDemoVipId}, 7));
    const auto delivered = await(second->room, cmd::kFunPhraseDelivered);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(readFunPhraseDelivery(*delivered).senderId, kDemoMemberId);
    EXPECT_EQ(readFunPhraseDelivery(*delivered).phraseNo, 7);

    // The throw is made by the server, so the values can only be checked for range: two dice, 1 to
    // 6 each.
    first->room.send(buildDiceRequest(first->identity, "小明"));
    const auto dice = await(second->room, cmd::kDiceThrown);
    ASSERT_TRUE(dice);
    const DiceThrown thrown = readDiceThrown(*dice);
    EXPECT_GE(thrown.first, 1);
    EXPECT_LE(thrown.first, 6);
    EXPECT_GE(thrown.second, 1);
    EXPECT_LE(thrown.second, 6);
}

TEST_F(RoomProtocol, AJoinerOfACrowdedRoomGetsEveryMemberInListsThatFitOneMessageEach) {
    std::vector<std::int32_t> crowd(1000);
    // Ids 200000 to 200999. With the joiner that makes 1001 entries of 122 bytes, 122122 bytes in
    // all, far too much for one message.
    std::iota(crowd.begin(), crowd.end(), 200000);
    ASSERT_EQ(addPlayed(kHallRoom, crowd), crowd.size());
    auto joiner = enter(kDemoMemberId);
    join(*joiner);
    std::vector<std::int32_t> expected = crowd;
    expected.push_back(kDemoMemberId);
    std::ranges::sort(expected);

    std::vector<std::int32_t> listed;
    int lists = 0;
    // Stops when enough ids have come or when a wait runs out. The exact comparison afterwards
    // then reveals a missing member as well as one listed twice.
    while (listed.size() < expected.size()) {
        const auto list = await(joiner->room, cmd::kMemberList);
        if (!list) break;
        ++lists;
        const std::vector<std::int32_t> ids = listedIds(*list);
        listed.insert(listed.end(), ids.begin(), ids.end());
    }
    std::ranges::sort(listed);
    EXPECT_EQ(listed, expected);
    // A single list of this size would mean that the server had not split it.
    EXPECT_GE(lists, 2);

    // The server is still serving: the next joiner gets his answer and his lists.
    auto next = enter(kDemoVipId);
    join(*next);
    EXPECT_TRUE(await(next->room, cmd::kMemberList));
}

TEST_F(RoomProtocol, ASecondLoginOfTheSameAccountSendsTheEarlierMemberOutOfTheRoom) {
    auto witness = enter(kDemoVipId);
    join(*witness);
    auto earlier = enter(kDemoMemberId);
    join(*earlier);
    auto later = enter(kDemoMemberId);  // a new hall login, then the same room
    // Sent because of the new login, before the later client has joined anything.
    const auto exit = await(earlier->room, cmd::kForcedExit);
    ASSERT_TRUE(exit);
    // The last field read is 4 bytes at 21, so the record must hold at least 25.
    ASSERT_GE(exit->size(), 25U);
    const RecordReader reader(*exit);
    EXPECT_EQ(reader.getI32(16), 0);
    EXPECT_EQ(reader.getU8(20), 10);
    EXPECT_EQ(reader.getI32(21), 0);

    join(*later);
    const auto list = await(later->room, cmd::kMemberList);
    ASSERT_TRUE(list);
    // The member appears once: the earlier presence was removed and not kept beside the new one.
    EXPECT_EQ(listedIds(*list), (std::vector<std::int32_t>{kDemoMemberId, kDemoVipId}));
}

TEST_F(RoomProtocol, ASecondJoinFromAnotherLinkSendsTheEarlierOneOutButNotARejoinOfTheSameLink) {
    auto listener = enter(kDemoVipId);
    join(*listener);
    auto earlier = enter(kDemoMemberId);
    join(*earlier);
    // The same account without a second login, so it is the join from another link that sends the
    // earlier one out.
    auto later = enterAgain(kDemoMemberId);
    join(*later);
    const auto exit = await(earlier->room, cmd::kForcedExit);
    ASSERT_TRUE(exit);
    EXPECT_EQ(RecordReader(*exit).getU8(20), 10);
    // The earlier session's keys speak for nobody now.
    chat(*earlier, 0, false, "旧窗口");
    // The old window still uses the keys it was given, and its line must reach nobody.
    EXPECT_TRUE(nothingBefore(*listener, cmd::kPublicChatLine));

    // The link is still open and is used again, so this join comes from the port that already
    // holds the membership and must not push itself out.
    EXPECT_EQ(enterRoom(*later, kDemoMemberId, kHallRoom, 0).refusal, "");
    join(*later);
    EXPECT_TRUE(nothingBefore(*later, cmd::kForcedExit));
}

// After a lost connection the client enters and joins again, from its old link or a new one:
// the others saw him all along, so they hear of no second entry and no leaving.
TEST_F(RoomProtocol, AMemberWhoJoinsAgainIsNotAnnouncedASecondTime) {
    auto listener = enter(kDemoVipId);
    join(*listener);
    auto member = enter(kDemoMemberId);
    join(*member);
    // Takes the first announcement off the link, so that the checks below would find only a second
    // one.
    ASSERT_TRUE(await(listener->room, cmd::kMemberEntered));
    EXPECT_EQ(enterRoom(*member, kDemoMemberId, kHallRoom, 0).refusal, "");
    join(*member);
    EXPECT_TRUE(nothingBefore(*listener, cmd::kMemberEntered));
    // Now from a new link. The member moves to it without the listener seeing an exit or an entry.
    auto moved = enterAgain(kDemoMemberId);
    join(*moved);
    EXPECT_TRUE(nothingBefore(*listener, cmd::kMemberEntered));
    EXPECT_TRUE(nothingBefore(*listener, cmd::kMemberLeft));
    // Proves that the silence was not a lost member: he can be heard with the session from his new
    // link.
    chat(*moved, 0, false, "回来了");
    const auto line = await(listener->room, cmd::kPublicChatLine);
    ASSERT_TRUE(line);
    EXPECT_EQ(readPublicChatRelay(*line)->text, "回来了");
}

// A login from the same hall link with the first login's instance key restores the session
// and leaves the rooms alone; another client's login would send the member out.
TEST_F(RoomProtocol, ALoginAgainFromTheSameClientKeepsItsRooms) {
    auto listener = enter(kDemoVipId);
    join(*listener);
    auto member = enter(kDemoMemberId);
    join(*member);
    // Goes through the same Client, so both the hall link and the instance key match the first
    // login.
    login(*member, kDemoMemberId, kHallRoom);
    EXPECT_TRUE(nothingBefore(*member, cmd::kForcedExit));
    EXPECT_TRUE(nothingBefore(*listener, cmd::kMemberLeft));
}

TEST_F(RoomProtocol, TheOperatorAnnouncesToOneRoomOrToEveryRoom) {
    auto member = enter(kDemoMemberId);
    join(*member);
    auto newcomer = enter(kDemoVipId, kNewcomersRoom, kNewcomersLine);
    join(*newcomer);
    const auto announcement = [](const Record& record) {
        const RecordReader reader(record);
        // The text's length is at byte 217 and the GBK text follows at 221. A negative length is
        // caught first, because the cast to an unsigned size would turn it into a huge one.
        const std::int32_t length = reader.getI32(217);
        return length < 0 ? std::string("bad length")
                          : gbkToUtf8(reader.getBytes(221, static_cast<std::size_t>(length)));
    };
    httplib::Client admin("127.0.0.1", server_->adminPort());

    const auto one =
        admin.Post("/announce", httplib::Params{{"room", "1001"}, {"text", "今晚<b>八点</b>维护"}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 200);
    // The number of members reached, which is why the answer below to an order naming no room says
    // 2.
    EXPECT_EQ(one->body, "sent to 1\n");
    const auto heard = await(member->room, cmd::kSystemAnnouncement);
    ASSERT_TRUE(heard);
    EXPECT_EQ(announcement(*heard), "今晚<b>八点</b>维护");
    EXPECT_TRUE(nothingBefore(*newcomer, cmd::kSystemAnnouncement));

    // The text comes in the query string this time and no room is named, which addresses the
    // members of both rooms.
    const auto all = admin.Post("/announce?text=hello%20all");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, 200);
    EXPECT_EQ(all->body, "sent to 2\n");
    for (Client* client : {member.get(), newcomer.get()}) {
        const auto record = await(client->room, cmd::kSystemAnnouncement);
        ASSERT_TRUE(record);
        EXPECT_EQ(announcement(*record), "hello all");
    }
}

TEST_F(RoomProtocol, TheOperatorSendsARestartNoticeWithOrWithoutAReason) {
    auto member = enter(kDemoMemberId);
    join(*member);
    auto newcomer = enter(kDemoVipId, kNewcomersRoom, kNewcomersLine);
    join(*newcomer);
    httplib::Client admin("127.0.0.1", server_->adminPort());

    const auto one =
        admin.Post("/restart-notice", httplib::Params{{"room", "1005"}, {"reason", "升级服务器"}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 200);
    const auto notice = await(newcomer->room, cmd::kRoomRestartNotice);
    ASSERT_TRUE(notice);
    // The reason is a text field of 255 bytes at offset 16; without a reason it arrives empty, as
    // checked below.
    EXPECT_EQ(RecordReader(*notice).getSs(16, 255), "升级服务器");
    EXPECT_TRUE(nothingBefore(*member, cmd::kRoomRestartNotice));

    const auto all = admin.Post("/restart-notice");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, 200);
    for (Client* client : {member.get(), newcomer.get()}) {
        const auto record = await(client->room, cmd::kRoomRestartNotice);
        ASSERT_TRUE(record);
        EXPECT_EQ(RecordReader(*record).getSs(16, 255), "");
    }
}

TEST_F(RoomProtocol, AnOperatorsRoomOrderThatCannotBeCarriedOutIsRefused) {
    auto member = enter(kDemoMemberId);
    join(*member);
    httplib::Client admin("127.0.0.1", server_->adminPort());
    struct Case {
        const char* path;
        httplib::Params params;
        int status;
    };
    // 400 is for an order that is malformed, with text missing, blank or too long, or a room that
    // is not a positive number. 404 is for a proper order whose room has nobody to hear it. The
    // 256-character reason is one more than its field of 255.
    const Case cases[] = {
        {"/announce", {}, 400},
        {"/announce", {{"text", " \t "}}, 400},
        {"/announce", {{"text", std::string(4097, 'x')}}, 400},
        {"/announce", {{"text", "hi"}, {"room", "abc"}}, 400},
        {"/announce", {{"text", "hi"}, {"room", "0"}}, 400},
        {"/announce", {{"text", "hi"}, {"room", "-1001"}}, 400},
        {"/announce", {{"text", "hi"}, {"room", "1002"}}, 404},  // nobody there
        {"/restart-notice", {{"reason", std::string(256, 'x')}}, 400},
        {"/restart-notice", {{"room", "999999"}}, 404},
    };
    for (const Case& c : cases) {
        const auto answer = admin.Post(c.path, c.params);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path << " " << answer->body;
    }
    // A refused order must also have no effect: the member who was present throughout heard
    // nothing.
    EXPECT_TRUE(nothingBefore(*member, cmd::kSystemAnnouncement));
    EXPECT_TRUE(nothingBefore(*member, cmd::kRoomRestartNotice));
}

TEST_F(RoomProtocol, PlayedMembersShowOnTheHallPageWithoutFillingTheRoom) {
    running_.onLoop([this] {
        Room room = server_->rooms().find(kHallRoom).value();
        // A limit of 2 lets two real members fill the room while three played ones exceed it on
        // the page.
        room.maxMembers = 2;
        return server_->rooms().update(room);
    });
    EXPECT_EQ(hallPageCount(kHallRoom), "0 / 2");
    ASSERT_EQ(addPlayed(kHallRoom, {kDemoRoomOwnerId, 300001, 300002}), 3U);
    EXPECT_EQ(hallPageCount(kHallRoom), "3 / 2");

    // Played members take no person's place; a person who is also played replaces himself.
    auto member = enter(kDemoMemberId);
    join(*member);
    // Three played members and one real one: 4 shown against a limit of 2, and he still got in.
    EXPECT_EQ(hallPageCount(kHallRoom), "4 / 2");
    auto owner = enter(kDemoRoomOwnerId);
    join(*owner);
    // The owner was among the played members, so his joining swaps one for the other: 2 played and
    // 2 real, still 4.
    EXPECT_EQ(hallPageCount(kHallRoom), "4 / 2");

    Client late(clientLoop_, cipher_);
    login(late, kDemoVipId, kHallRoom);
    // Two real members reach the limit of 2, so the third is refused.
    EXPECT_EQ(enterRoom(late, kDemoVipId, kHallRoom, 0).refusal, kEnterRoomFull);

    std::array<std::uint8_t, 26> leave{};
    RecordWriter writer(leave);
    writeRoomHeader(writer, cmd::kLeave, owner->identity);
    owner->room.send(leave);
    // Waits until the leave has been announced; reading the page earlier could still show the old
    // count.
    ASSERT_TRUE(await(member->room, cmd::kMemberLeft));
    // Two played members and one real one remain. The owner's played double does not come back
    // when he leaves.
    EXPECT_EQ(hallPageCount(kHallRoom), "3 / 2");
}

// The room side holds at most kMaxMembers members in all rooms together. Past the bound a join
// is dropped and the place the gate gave him is handed back, and the server plays no one more;
// a member leaving makes room again.
TEST_F(RoomProtocol, NoMoreMembersThanTheServersBoundAreTakenInAllRoomsTogether) {
    // Played members in rooms of their own, a few hundred a room, so that filling stays cheap.
    constexpr std::int32_t kPlayedRooms = 256;
    constexpr std::int32_t kFirstPlayedRoom = 500000;
    const std::size_t played = running_.onLoop([this] {
        std::size_t added = 0;
        // Runs kMaxMembers - 1 times, which leaves exactly one place for the real member below.
        for (std::size_t i = 0; i + 1 < RoomServer::kMaxMembers; ++i) {
            MemberRecord member;
            // The id goes up once all 256 rooms have had it: i = 0 to 255 puts 100000 into rooms
            // 500000 to 500255, and i = 256 starts 100001 in room 500000. No room gets the same id
            // twice, which would spoil the count.
            member.userId = 100000 + static_cast<std::int32_t>(i / kPlayedRooms);
            added += server_->roomServer().addVirtualMember(
                kFirstPlayedRoom + static_cast<std::int32_t>(i % kPlayedRooms), member);
        }
        return added;
    });
    ASSERT_EQ(played, RoomServer::kMaxMembers - 1);

    auto last = enter(kDemoMemberId);
    join(*last);  // the last place
    // With the last place taken, the server cannot add a played member either, although this room
    // holds just one person.
    EXPECT_EQ(addPlayed(kHallRoom, {kDemoRoomOwnerId}), 0U);

    // The entry itself is granted: the bound is applied at the join and not at the gate.
    auto refused = enter(kDemoVipId);
    // Written by hand because join() insists on an answer, and here none may come.
    std::array<std::uint8_t, 76> request{};
    RecordWriter writer(request);
    writeRoomHeader(writer, cmd::kJoin, refused->identity);
    refused->room.send(request);
    // Entering again on the same link: its answer comes after the join was handled. The gate
    // lets him in as someone new, since the dropped join gave his place back.
    bool joinAnswered = false;
    EnterRoomRequest again;
    again.userId = kDemoVipId;
    again.roomId = kHallRoom;
    again.passwordDigest = md5Hex(kDemoPassword);
    refused->room.send(buildEnterRoomRequest(again));
    // The callback notes a join answer that arrives ahead of the entry answer, which would mean
    // that the join had been accepted after all.
    const auto entered = awaitRecord(refused->room, cmd::kEnterRoomAnswer, [&](std::int32_t code) {
        joinAnswered = joinAnswered || code == cmd::kJoinAnswer;
    });
    ASSERT_TRUE(entered);
    EXPECT_FALSE(joinAnswered);
    EXPECT_EQ(readEnterRoomAnswer(*entered).refusal, "");
    // The second entry brought a new key, and the join at the end has to use it.
    refused->identity.entryKey = readEnterRoomAnswer(*entered).user.entryKey;
    EXPECT_EQ(running_.onLoop([this] { return server_->roomServer().memberCount(kHallRoom); }), 1U);

    std::array<std::uint8_t, 26> leave{};
    RecordWriter leaveWriter(leave);
    writeRoomHeader(leaveWriter, cmd::kLeave, last->identity);
    last->room.send(leave);
    // Sent on the same link after the leave, so its answer shows that the leave was handled. He
    // enters without joining, which leaves the freed place to the other member.
    EXPECT_EQ(enterRoom(*last, kDemoMemberId, kHallRoom, 0).refusal, "");  // after the leave
    join(*refused);
    // Still 1, but now it is the member who was turned away before: one left and one joined.
    EXPECT_EQ(running_.onLoop([this] { return server_->roomServer().memberCount(kHallRoom); }), 1U);
}

// Every granted entry waits in the gate's table until its join; the table keeps at most
// kMaxAdmissions of them and forgets the oldest first, so entries that are never joined cannot
// grow it without bound.
TEST_F(RoomProtocol, TheGateKeepsAtMostItsBoundOfAdmissionsAndForgetsTheOldestFirst) {
    // A member whose password was checked once at login: his further entries come quickly.
    auto member = enter(kDemoMemberId);
    // Copied now, because member->identity is replaced before the final join.
    const SessionIdentity oldest = member->identity;

    // Small batches, each answered before the next goes out, so that no answer is lost to a
    // full socket buffer. Answers are told apart by their entry keys.
    EnterRoomRequest request;
    request.userId = kDemoMemberId;
    request.roomId = kHallRoom;
    request.passwordDigest = md5Hex(kDemoPassword);
    const HallRecord enterAgain = buildEnterRoomRequest(request);
    constexpr std::size_t kBatch = 16;
    // A set, so the loop counts distinct grants; a repeated key would not bring the end any
    // nearer. The first entry is included.
    std::set<std::int32_t> granted{oldest.entryKey};
    std::int32_t newest = 0;
    // Ends with at least kMaxAdmissions + 1 grants, which is more than the table can hold, so the
    // first one must have been pushed out.
    while (granted.size() <= RoomGate::kMaxAdmissions) {
        for (std::size_t i = 0; i < kBatch; ++i) member->room.send(enterAgain);
        for (std::size_t i = 0; i < kBatch; ++i) {
            const auto answer = await(member->room, cmd::kEnterRoomAnswer);
            ASSERT_TRUE(answer) << "after " << granted.size() << " entries";
            const EnterRoomAnswer entered = readEnterRoomAnswer(*answer);
            ASSERT_EQ(entered.refusal, "");
            granted.insert(entered.user.entryKey);
            // Keeps the key of the last answer read, whose admission should still be in the table.
            newest = entered.user.entryKey;
        }
    }

    std::array<std::uint8_t, 76> joinOldest{};
    RecordWriter writer(joinOldest);
    writeRoomHeader(writer, cmd::kJoin, oldest);
    // The stale join goes out first. Had its admission survived, it would be answered too, and two
    // join answers would arrive: join() below takes one and the other stays on the link for the
    // keep-alive check to find.
    member->room.send(joinOldest);
    member->identity = {kDemoMemberId, kHallRoom, newest, 0, 0};
    join(*member);
    // He is heard with the newest entry, and no other join answer came: the oldest admission
    // was forgotten.
    std::array<std::uint8_t, 32> keepAlive{};
    RecordWriter keepAliveWriter(keepAlive);
    writeRoomHeader(keepAliveWriter, cmd::kKeepAlive, member->identity);
    member->room.send(keepAlive);
    bool anotherJoinAnswer = false;
    // The answer to the keep-alive shows that the session from the newest entry is live, and the
    // callback catches a second join answer arriving before it.
    EXPECT_TRUE(awaitRecord(member->room, cmd::kKeepAliveAnswer, [&](std::int32_t code) {
        anotherJoinAnswer = anotherJoinAnswer || code == cmd::kJoinAnswer;
    }));
    EXPECT_FALSE(anotherJoinAnswer);
    // However many entries were granted, they lead to one member in the room.
    EXPECT_EQ(running_.onLoop([this] { return server_->roomServer().memberCount(kHallRoom); }), 1U);
}

}  // namespace
}  // namespace kiv
