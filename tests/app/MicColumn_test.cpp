/*
 * Runs a complete room window over a fake link and a hand-driven clock, and checks what its
 * microphone panels show, send and play. A test opens the window through the fixture, which must
 * come first because the link and window pointers are null until then. It then hands in server
 * records one at a time and reads the outcome from the widgets, from the room's mic state or from
 * the records the window sent back. The later tests replace the fake media side with a loopback
 * UDP socket, an audio mixer on a null or file output and a real publisher, so registration
 * packets and sound counters can be checked too.
 */
#include "app/MicColumn.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/ChatArea.h"
#include "app/ChatMulti.h"
#include "app/GivePanel.h"
#include "app/MemberListModel.h"
#include "app/RoomAudio.h"
#include "app/TVideoDisplay.h"
#include "app/TkivAVRecv.h"
#include "app/TkivVideoRecv.h"
#include "app/UserListView.h"
#include "app/kivControl.h"
#include "audio/PlayoutMixer.h"
#include "audio/RoomCodec.h"
#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "gifts/Gift.h"
#include "media/TkivAVSend.h"
#include "protocol/MediaMessages.h"
#include "protocol/MicMessages.h"
#include "room/texts.h"
#include "session/HallView.h"
#include "tests/app/GuiSupport.h"
#include "tests/audio/AudioFakes.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/foundation/TempFolder.h"
#include "tests/media/VideoStream.h"
#include "tests/room/RoomFakes.h"

namespace kiv {
namespace {

using test::Bytes;
using test::message;

constexpr std::int32_t kOwnId = 7;
constexpr std::int32_t kAnn = 12;
constexpr std::int32_t kBob = 15;
constexpr std::int32_t kCid = 21;
constexpr std::int32_t kDee = 30;
// The manager cases use these four bits together; a test that passes 0 instead gets an ordinary
// member. Bits 10, 11, 12 and 16 add up to 72704.
constexpr std::int32_t kManagerRights = (1 << 10) | (1 << 11) | (1 << 12) | (1 << 16);
constexpr std::uint32_t kMediaAddress = 0x0100007F;
constexpr std::uint16_t kMediaPort = 23490;

// The record is a 24-byte head followed by fixed-size member records without gaps. The count fills
// the last four bytes of the head, 20 to 23, so the member at index 2 starts at 24 + 2 * kBytes.
// An empty vector gives the bare head with a count of 0.
Bytes memberList(const std::vector<MemberRecord>& members) {
    Bytes list = message(cmd::kMemberList, 24 + members.size() * MemberRecord::kBytes);
    test::Fill(list).putI32(20, static_cast<std::int32_t>(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        test::putMember(list, 24 + i * MemberRecord::kBytes, members[i]);
    }
    return list;
}

MemberRecord registered(std::int32_t id, std::string name) {
    MemberRecord member = test::member(id, std::move(name));
    member.userType = MemberRecord::kRegistered;
    return member;
}

// The member is named twice, as the one acting and the one affected. The pair 0, 1 after the names
// is the old and new mic kind: in these tests 0 is no mic, 1 a public mic and 6 the queue. The
// closing -1 is the queue position, which a public mic doesn't have. An allowedMs of -1 means no
// time limit.
Bytes tookPublicMic(std::int32_t id, const std::string& name, std::int16_t mic,
                    std::int32_t allowedMs = 0, std::uint16_t mediaPort = kMediaPort) {
    return buildMicTaken({UserId{id}, name, UserId{id}, name, 0, 1, mic, kMediaAddress, mediaPort,
                          0, allowedMs, -1});
}

Bytes leftMic(std::int32_t id, const std::string& name, std::int16_t mic) {
    return buildMicLeft({id, name, UserId{id}, name, mic, mic_left_reason::kOnRequest});
}

// A room window over a fake room link, with the program's pictures, its own user given the
// rights and mic rights of each test.
class MicColumnTest : public ::testing::Test {
protected:
    // The host comes by value so that a test can fill in its own parts first, such as micMedia,
    // makePublisher or the roster's program folder. Whatever is assigned below overwrites the
    // caller's value; the rest passes through untouched. By default the user has no manager rights
    // but may take all six mic kinds.
    void open(std::int32_t rights = 0, std::int32_t micRights = 0b111111, std::int16_t roomKind = 0,
              RoomHost host = {}) {
        // The Qt application object has to exist before the first widget is built.
        guiApplication();
        host.loop = &loop_;
        // The window owns the link, while link_ is a borrowed pointer for handing in records and
        // reading what was sent. It dangles once the window is destroyed, until the next open
        // replaces it.
        host.makeLink = [this] {
            auto link = std::make_unique<test::FakeRoomLink>();
            link_ = link.get();
            return link;
        };
        host.settings = {
            .roomPorts = {24011, 24022, 24033}, .clientId = 5, .adapterAddress = "00AABBCCDDEE"};
        host.figures = &figures_;
        // Sets one member of rosterSetup instead of assigning the whole struct, so a programFolder
        // chosen by the caller survives.
        host.rosterSetup.fileExists = [](const auto&) { return false; };
        host.pathRes = std::string(KIV_PROGRAM_FOLDER) + "/Picture/";
        host.gift = &gifts_;
        window_ = std::make_unique<TfrmChatMulti>(host);
        window_->resize(1100, 800);
        window_->show();
        AcceptedRoom room;
        room.answer.roomId = 1001;
        room.answer.room.roomId = 1001;
        room.answer.room.name = "大厅一号房";
        room.answer.room.kind = roomKind;
        // Three public mics make 0, 1 and 2 the valid indexes; the test for an index beyond the
        // panels relies on this by using 3.
        room.answer.room.publicMics = 3;
        room.answer.user.userId = kOwnId;
        room.answer.user.nickname = "小明";
        room.answer.user.userType = MemberRecord::kRegistered;
        room.answer.user.rights = rights;
        room.answer.user.micRights = micRights;
        room.serverAddress = kMediaAddress;
        window_->start(room);
        // The room's details were already given to start above, so this record supplies just its
        // code and length. The member list has to follow before any mic record, because a mic
        // holder missing from the roster gets no panel.
        deliver(message(cmd::kJoinAnswer, 186));
        deliver(memberList({registered(kOwnId, "小明"), registered(kAnn, "阿强"),
                            registered(kBob, "小红"), registered(kCid, "星星点灯"),
                            registered(kDee, "路人甲")}));
    }

    // Queues one record, moves the clock by one session timer interval so the session picks it up,
    // then lets Qt handle the events this caused. Each call therefore also uses up loop time,
    // which matters to tests that count down mic time.
    void deliver(Bytes record) {
        link_->inbound.push_back(std::move(record));
        loop_.advance(RoomSession::kTimerIntervalMs);
        QCoreApplication::processEvents();
    }

    TMicColumn& column() { return *window_->micColumn(); }
    // micPanel returns the audio and video panel type; this narrows it to the video side. Tests
    // that need the channel or the sound call micPanel directly.
    TkivVideoRecv& panel(int mic) { return *column().micPanel(mic); }
    RoomMics& mics() { return window_->session().mics(); }

    // Reads the ids from the view's model in row order, so comparing the result checks the order
    // shown to the user as well as who is queued.
    std::vector<std::int32_t> queueTab() const {
        const TMemberListModel* model = window_->memberBox(RosterViews::kMicQueue)->memberModel();
        std::vector<std::int32_t> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->index(row).data(TMemberListModel::kUserIdRole).toInt());
        return ids;
    }

    // Finds an entry by its exact caption and gives nullptr if there is none. Callers use the
    // result directly, so changing a caption in the menu means changing it in the tests as well.
    QAction* micEntry(std::string_view caption) {
        for (QAction* action : column().control()->micMenu()->actions()) {
            if (action->text() == QString::fromUtf8(caption.data(), caption.size())) return action;
        }
        return nullptr;
    }

    // The panel lies within its slot, at the slot's top.
    static bool inItsSlot(TkivVideoRecv& panel, QWidget& slot) {
        return panel.parentWidget() == &slot && panel.y() == 0 &&
               slot.rect().contains(panel.geometry());
    }

    // Members are destroyed in reverse order of declaration. The window holds pointers to the
    // loop, the gifts and the figures, so it must stay declared after them to be destroyed first.
    ManualEventLoop loop_{1000};
    TGift gifts_{std::vector<std::uint8_t>{}};
    AccountFigures figures_;
    test::FakeRoomLink* link_ = nullptr;
    std::unique_ptr<TfrmChatMulti> window_;
};

TEST_F(MicColumnTest, EachMemberTakingAPublicMicShowsInThatMicsPanel) {
    open(kManagerRights);
    struct Case {
        std::int32_t id;
        const char* name;
        std::int16_t mic;
    };
    // The mics are taken in the order 2, 0, 1, so a column that filled its panels by arrival
    // instead of by mic index would fail.
    const Case cases[] = {{kBob, "小红", 2}, {kAnn, "阿强", 0}, {kCid, "星星点灯", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mic);
        deliver(tookPublicMic(c.id, c.name, c.mic));
        TkivVideoRecv& shown = panel(c.mic);
        EXPECT_TRUE(shown.isShowing());
        EXPECT_EQ(static_cast<std::int32_t>(shown.panel().userId()), c.id);
        EXPECT_EQ(shown.panel().port(), kMediaPort);
        EXPECT_EQ(shown.panel().address(), "127.0.0.1");
        // Compares just the beginning, since a caption can carry the remaining mic time after the
        // name.
        EXPECT_TRUE(shown.captionLabel()->text().startsWith(QString::fromUtf8(c.name)));
        EXPECT_TRUE(inItsSlot(shown, *column().micSlot(c.mic)));
    }
    // The mic list that follows keeps them where they are.
    const std::vector<MicEntry> entries = {{UserId{kAnn}, 0, 1, kMediaAddress, kMediaPort, 0, 0},
                                           {UserId{kCid}, 1, 1, kMediaAddress, kMediaPort, 0, 0},
                                           {UserId{kBob}, 2, 1, kMediaAddress, kMediaPort, 0, 0}};
    deliver(buildMicList(entries));
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::int32_t>(panel(c.mic).panel().userId()), c.id);
    // The list repeats three members who already hold their mics; a count of 3 shows that they
    // were matched and not added a second time.
    EXPECT_EQ(mics().holders().size(), 3u);

    // Leaving empties that panel only.
    deliver(leftMic(kCid, "星星点灯", 1));
    EXPECT_FALSE(panel(1).isShowing());
    EXPECT_EQ(static_cast<std::int32_t>(panel(1).panel().userId()), 0);
    EXPECT_TRUE(panel(0).isShowing());
    EXPECT_TRUE(panel(2).isShowing());
}

TEST_F(MicColumnTest, TheMicListAtEntryStartsThePanelsOfThePublicMicsOnly) {
    open();
    // One entry of each sort: a roster member on public mic 2, a queued member with kind 6, mic -1
    // and no media address, and a public mic holder whose id 99 isn't in the roster. Just the
    // first may start a panel.
    const std::vector<MicEntry> entries = {
        {UserId{kDee}, 2, 1, kMediaAddress, kMediaPort, 0, 0},
        {UserId{kAnn}, -1, 6, 0, 0, 0, 0},
        {UserId{99}, 0, 1, kMediaAddress, kMediaPort, 0, 0}};  // not in the room
    deliver(buildEntryMicList(entries));
    EXPECT_FALSE(panel(0).isShowing());
    EXPECT_FALSE(panel(1).isShowing());
    ASSERT_TRUE(panel(2).isShowing());
    EXPECT_EQ(static_cast<std::int32_t>(panel(2).panel().userId()), kDee);
}

TEST_F(MicColumnTest, LeavingTheMicEmptiesThePanel) {
    open();
    deliver(tookPublicMic(kAnn, "阿强", 0));
    ASSERT_TRUE(panel(0).isShowing());
    deliver(leftMic(kAnn, "阿强", 0));
    EXPECT_FALSE(panel(0).isShowing());
    EXPECT_TRUE(mics().holders().empty());
}

TEST_F(MicColumnTest, APublicMicIndexBeyondThePanelsStartsNone) {
    open();
    // Index 3 is the first one past the panels 0 to 2, so this also guards the column against
    // reading beyond its last panel.
    deliver(tookPublicMic(kAnn, "阿强", 3));
    for (int mic = 0; mic < TMicColumn::kPublicMics; ++mic) EXPECT_FALSE(panel(mic).isShowing());
}

TEST_F(MicColumnTest, APanelMenuShowsTheManagersEntriesByTheOwnRights) {
    struct Case {
        std::int32_t rights;
        bool managerEntries;
    };
    for (const Case c : {Case{kManagerRights, true}, Case{0, false}}) {
        SCOPED_TRACE(c.rights);
        open(c.rights);
        deliver(tookPublicMic(kAnn, "阿强", 0));
        VideoRecvPanel& logic = panel(0).panel();
        // The menu state is read after the click has reported success, so the visibility flags are
        // those for the member now on the mic.
        ASSERT_TRUE(logic.userMenuClicked());
        const auto visible = [&](VideoRecvPanel::MenuEntry entry) {
            return logic.menu()[static_cast<std::size_t>(entry)].visible;
        };
        EXPECT_EQ(visible(VideoRecvPanel::MenuEntry::CancelMic), c.managerEntries);
        EXPECT_EQ(visible(VideoRecvPanel::MenuEntry::AddMicTime), c.managerEntries);
        EXPECT_EQ(visible(VideoRecvPanel::MenuEntry::Forbid), c.managerEntries);
        EXPECT_EQ(visible(VideoRecvPanel::MenuEntry::DropUser), c.managerEntries);
        EXPECT_TRUE(visible(VideoRecvPanel::MenuEntry::SelectUser));
        // Destroys this round's window before the next open builds one with different rights, so
        // two windows never share the fixture's loop and figures.
        window_.reset();
    }
}

TEST_F(MicColumnTest, APanelMenusForceOffGoesOutForTheMemberItShows) {
    open(kManagerRights);
    deliver(tookPublicMic(kBob, "小红", 1));
    panel(1).panel().userMenuClicked();
    panel(1).panel().chooseMenuEntry(VideoRecvPanel::MenuEntry::CancelMic);
    const auto forced = link_->withCode(cmd::kForceOffMic);
    ASSERT_EQ(forced.size(), 1u);
    // The id of the member being taken off the mic stands at offset 57 of the record; here it must
    // be 15, the member shown in panel 1, and not the own id 7.
    EXPECT_EQ(RecordReader(forced[0]).getI32(57), kBob);
    panel(1).panel().chooseMenuEntry(VideoRecvPanel::MenuEntry::AddMicTime);
    ASSERT_EQ(link_->withCode(cmd::kAddMicTime).size(), 1u);
}

TEST_F(MicColumnTest, APanelMenuMakesItsMemberTheChatTargetAndTheGiftReceiver) {
    open();
    deliver(tookPublicMic(kCid, "星星点灯", 2));
    VideoRecvPanel& logic = panel(2).panel();
    logic.userMenuClicked();
    logic.chooseMenuEntry(VideoRecvPanel::MenuEntry::SelectGive);
    const TkivGive& give = window_->chatArea()->givePanel()->give();
    // A negative index means that no receiver is selected. This has to stop the test, because the
    // index is cast to an unsigned type and used on the list in the next step.
    ASSERT_GE(give.selectedReceiver(), 0);
    EXPECT_EQ(give.receivers()[static_cast<std::size_t>(give.selectedReceiver())].id,
              std::to_string(kCid));
    logic.chooseMenuEntry(VideoRecvPanel::MenuEntry::DispInfo);
    const auto asked = link_->withCode(cmd::kMemberInfo);
    ASSERT_EQ(asked.size(), 1u);
}

TEST_F(MicColumnTest, TheMicMenuFollowsTheMicRightsAndTheRoomKind) {
    struct Case {
        std::int32_t micRights;
        std::int16_t roomKind;
        // Enabled, for kinds 1..6 in menu order; the friends-only entry is hidden, and a
        // hidden action is never enabled.
        std::array<bool, 6> enabled;
    };
    // Bit n-1 of the mic rights allows kind n, so 0b000011 enables kinds 1 and 2. The room kind
    // can take away more: with all six bits set, kind 8 still disables kind 5. Kind 3 stays off in
    // each case because its entry is hidden.
    const Case cases[] = {
        {0b000011, 0, {true, true, false, false, false, false}},
        {0b111111, 8, {true, true, false, true, false, true}},
        {0b111111, 0, {true, true, false, true, true, true}},
        {0, 0, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micRights);
        SCOPED_TRACE(c.roomKind);
        open(0, c.micRights, c.roomKind);
        std::vector<QAction*> entries;
        for (QAction* action : column().control()->micMenu()->actions())
            if (!action->isSeparator()) entries.push_back(action);
        // Six mic kinds plus the entry for leaving, with separators left out. The indexes 0 to 6
        // used below depend on this count, so a mismatch ends the test.
        ASSERT_EQ(entries.size(), 7u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(entries[i]->data().toInt(), static_cast<int>(i + 1));
            EXPECT_EQ(entries[i]->isEnabled(), c.enabled[i]) << i;
        }
        EXPECT_FALSE(entries[2]->isVisible());  // friends only: never shown
        // Leaving stays enabled even in the case without any mic rights. Its data is 0, which sets
        // it apart from the kinds 1 to 6.
        EXPECT_TRUE(entries[6]->isEnabled());   // leaving
        EXPECT_EQ(entries[6]->data().toInt(), 0);
        window_.reset();
    }
}

TEST_F(MicColumnTest, MicMenuEntriesGoToTheRoomsMics) {
    open(0, 0b000001);
    micEntry("下麦")->trigger();
    // The user is on no mic yet, so choosing to leave sends nothing to the server.
    EXPECT_TRUE(link_->withCode(cmd::kLeaveMic).empty());
    micEntry("公麦")->trigger();
    const auto requests = link_->withCode(cmd::kMicRequest);
    ASSERT_EQ(requests.size(), 1u);
    // Byte 26 of the request carries the wanted mic kind, 1 for a public mic, the same number the
    // menu entry holds as its data.
    EXPECT_EQ(RecordReader(requests[0]).getU8(26), 1);
}

TEST_F(MicColumnTest, TheAudioSendSwitchStartsOffAndItsFirstClickSwitchesSendingOn) {
    open();
    TkivControl& control = *column().control();
    EXPECT_FALSE(control.audioSendOn());
    // The tooltip names what the next click will do and not the present state: it offers to allow
    // sending while sending is off, and to stop it while sending is on.
    EXPECT_EQ(control.audioSendButton()->toolTip(), QStringLiteral("允许发送音频"));
    control.audioSendButton()->click();
    EXPECT_TRUE(control.audioSendOn());
    EXPECT_TRUE(mics().ownAudio());
    EXPECT_EQ(control.audioSendButton()->toolTip(), QStringLiteral("停止发送音频"));
    control.audioSendButton()->click();
    EXPECT_FALSE(mics().ownAudio());
}

TEST_F(MicColumnTest, TheControlPanelsOtherPartsStartAsTheyShould) {
    open();
    TkivControl& control = *column().control();
    EXPECT_EQ(control.receiveSlider()->value(), 0);
    EXPECT_EQ(control.sendSlider()->value(), 0);
    EXPECT_FALSE(control.videoSetupButton()->isEnabled());
    // The window was opened with rights 0, so none of the room management entries may be usable.
    for (QAction* entry : control.roomManageMenu()->actions()) EXPECT_FALSE(entry->isEnabled());
    std::vector<int> heard;
    QObject::connect(&control, &TkivControl::sendVolumeChanged,
                     [&heard](int volume) { heard.push_back(volume); });
    control.sendSlider()->setValue(40);
    // The slider starts at 0, so setting 40 is a real change and must be reported exactly once.
    EXPECT_EQ(heard, std::vector<int>{40});
}

TEST_F(MicColumnTest, APanelsSwitchesSetThatMicsListenAndWatchSwitches) {
    open();
    deliver(tookPublicMic(kAnn, "阿强", 1));
    panel(1).button(VideoRecvPanel::kAudioOnIcon)->click();
    EXPECT_FALSE(mics().listening(1));
    EXPECT_TRUE(column().receiverMuted(1));
    // The neighbouring mic still listens, which shows that the switch acts on its own panel's mic
    // and not on the whole column.
    EXPECT_TRUE(mics().listening(0));
    panel(1).button(VideoRecvPanel::kVideoOnIcon)->click();
    EXPECT_FALSE(mics().watching(1));
    EXPECT_FALSE(panel(1).isShowing());
    // The icon constant identifies the button, not its current picture, so the same constant finds
    // it again for switching the video back on. The member kept the mic meanwhile, so the panel
    // reappears without a new mic record.
    panel(1).button(VideoRecvPanel::kVideoOnIcon)->click();
    EXPECT_TRUE(mics().watching(1));
    EXPECT_TRUE(panel(1).isShowing());
}

TEST_F(MicColumnTest, AMovedOrResizedPanelGoesBackIntoItsSlot) {
    open();
    deliver(tookPublicMic(kAnn, "阿强", 0));
    TkivVideoRecv& moved = panel(0);
    QWidget& slot = *column().micSlot(0);
    const QRect home = moved.geometry();
    ASSERT_TRUE(inItsSlot(moved, slot));
    // Dragged by the caption.
    QTest::mousePress(&moved, Qt::LeftButton, {}, QPoint(60, 10));
    // A move event has no button of its own, so the pressed left button goes into the held-buttons
    // argument; without it the panel couldn't tell a drag from a plain move. From the press at
    // (60, 10) to (90, 50) the drag covers 30 pixels across and 40 down.
    QMouseEvent drag(QEvent::MouseMove, QPointF(90, 50), moved.mapToGlobal(QPointF(90, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&moved, &drag);
    EXPECT_NE(moved.pos(), home.topLeft());
    QTest::mouseRelease(&moved, Qt::LeftButton, {}, QPoint(90, 50));
    // The return to the slot may come some time after the release, so the test polls for it. The
    // close button further down is checked at once.
    ASSERT_TRUE(waitUntil([&] { return moved.geometry() == home; }));
    // Enlarged, then sent home with the close button.
    moved.button(VideoRecvPanel::kEnlargeIcon)->click();
    EXPECT_GT(moved.width(), home.width());
    moved.button(VideoRecvPanel::kCloseIcon)->click();
    EXPECT_EQ(moved.geometry(), home);
}

TEST_F(MicColumnTest, TheMicTimeShowsInThePanelsCaptionAndCountsDown) {
    open();
    deliver(tookPublicMic(kAnn, "阿强", 2, 60000));
    loop_.advance(1000);
    QCoreApplication::processEvents();
    // Of the 60 seconds, one has passed, plus possibly the timer interval that deliver itself used
    // up. The remaining time is thus 59 seconds or just under, which shows as 59 or 58. The check
    // after this one ties the caption to the panel's own millisecond count, so the two can't
    // disagree.
    const QString caption = panel(2).captionLabel()->text();
    EXPECT_TRUE(caption.contains(QStringLiteral("58")) || caption.contains(QStringLiteral("59")))
        << caption.toStdString();
    EXPECT_EQ(panel(2).panel().micCanUser() / 1000,
              caption.contains(QStringLiteral("59")) ? 59 : 58);
    // No limit: no countdown.
    deliver(tookPublicMic(kBob, "小红", 1, -1));
    loop_.advance(1000);
    // Compares the entire caption, so any time text added for a member without a limit would fail
    // here.
    EXPECT_EQ(panel(1).captionLabel()->text(), QStringLiteral("小红"));
}

TEST_F(MicColumnTest, TheQueueTabFollowsTheQueueAndItsReorders) {
    open(kManagerRights);
    const std::vector<UserId> queue = {UserId{kAnn}, UserId{kBob}, UserId{kCid}};
    deliver(buildMicQueuePositions(queue));
    // Each queued member came with his own mic message, which adds him to the view.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // Kind 6 with mic -1 puts the member in the queue, and the last field gives his position,
        // counted from 0.
        deliver(buildMicTaken(
            {queue[i], "", queue[i], "", 0, 6, -1, 0, 0, 0, 0, static_cast<std::int16_t>(i)}));
    }
    EXPECT_EQ(queueTab(), (std::vector<std::int32_t>{kAnn, kBob, kCid}));
    deliver(buildMicQueueReordered(
        {UserId{kOwnId}, 2, UserId{kCid}, 0, 0, {UserId{kCid}, UserId{kAnn}, UserId{kBob}}}));
    // The reorder record ends with the complete new queue, and the tab has to show exactly that:
    // ids 21, 12, 15.
    EXPECT_EQ(queueTab(), (std::vector<std::int32_t>{kCid, kAnn, kBob}));
    deliver(buildMicQueueReordered(
        {UserId{kOwnId}, 1, UserId{kAnn}, 2, 3, {UserId{kCid}, UserId{kBob}, UserId{kAnn}}}));
    EXPECT_EQ(queueTab(), (std::vector<std::int32_t>{kCid, kBob, kAnn}));
    // Taking a public mic leaves the queue.
    deliver(buildMicTaken({UserId{kCid}, "星星点灯", UserId{kCid}, "星星点灯", 6, 1, 0,
                           kMediaAddress, kMediaPort, 0, 0, -1}));
    // The record moved the member from kind 6 to kind 1, so a single message must both remove his
    // row and start panel 0. The other two keep their order.
    EXPECT_EQ(queueTab(), (std::vector<std::int32_t>{kBob, kAnn}));
    EXPECT_TRUE(panel(0).isShowing());
}

TEST_F(MicColumnTest, TheOwnPublicMicShowsTheOwnPreviewAndTheGrantStartsTheSender) {
    open();
    std::vector<std::string> calls;
    VideoPreviewTarget* preview = nullptr;
    TkivAudioRecv* levels = nullptr;
    // Replaces the sender with recorders. The start and stop calls land in one list in the order
    // they happen, while the preview target and level listener are kept as pointers to compare
    // later.
    column().setSender(MicSender{
        .start =
            [&calls](const SenderStart& s) {
                calls.push_back(
                    "start " + std::to_string(s.mediaPort) + " mode" + std::to_string(s.videoMode) +
                    " " + std::to_string(s.captureFrameRate) + "/" +
                    std::to_string(s.compressFrameRate) + " audio" + std::to_string(s.audioOn));
            },
        .stop = [&calls] { calls.push_back("stop"); },
        .setAudio = [&calls](bool on) { calls.push_back("audio " + std::to_string(on)); },
        .setPreview = [&preview](VideoPreviewTarget* target) { preview = target; },
        .setLevelListener = [&levels](TkivAudioRecv* listener) { levels = listener; }});
    deliver(tookPublicMic(kOwnId, "小明", 1));
    ASSERT_TRUE(panel(1).isShowing());
    EXPECT_TRUE(panel(1).panel().isLocal());
    EXPECT_EQ(column().previewMic(), 1);
    // The cast to the interface type makes both sides the same kind of pointer; the panel has
    // several bases, and its address as one of them can differ from its own.
    EXPECT_EQ(preview, static_cast<VideoPreviewTarget*>(&panel(1)));
    EXPECT_EQ(levels, &column().micPanel(1)->kivAudioRecv());
    deliver(buildSendingGranted({0, 1, kMediaAddress, kMediaPort}));
    column().control()->audioSendButton()->click();
    // Comparing the full list also proves that taking the mic called nothing by itself: the start
    // came with the grant. It carries audio0 because the switch was still off, and the later click
    // adds "audio 1" to the running sender.
    EXPECT_EQ(calls, (std::vector<std::string>{"start 23490 mode1 8/100 audio0", "audio 1"}));
    deliver(leftMic(kOwnId, "小明", 1));
    EXPECT_EQ(calls.back(), "stop");
    // Both pointers must be cleared on leaving, so that the sender no longer draws into or reports
    // levels to a panel that has stopped.
    EXPECT_EQ(preview, nullptr);
    EXPECT_EQ(levels, nullptr);
    EXPECT_FALSE(panel(1).isShowing());
}

TEST_F(MicColumnTest, TheMemberRowsMicPictureFollowsTheMemberRecord) {
    open();
    TUserTreeView* members = window_->memberBox(RosterViews::kMembers);
    const TMemberListModel* model = members->memberModel();
    // This index is kept while later records arrive, so the pictures are comparable only as long
    // as the member's row stays where it is.
    QModelIndex row;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->index(i).data(TMemberListModel::kUserIdRole).toInt() == kAnn)
            row = model->index(i);
    ASSERT_TRUE(row.isValid());
    // Handles pending events first, so that the model's changes have reached the view, then grabs
    // just this row's rectangle. Changes in other rows can't affect the comparison.
    const auto rowImage = [&] {
        QCoreApplication::processEvents();
        return members->viewport()->grab(members->visualRect(row)).toImage();
    };
    const QImage idle = rowImage();
    deliver(tookPublicMic(kAnn, "阿强", 0));
    const QImage onMic = rowImage();
    EXPECT_NE(onMic, idle);
    deliver(leftMic(kAnn, "阿强", 0));
    EXPECT_EQ(rowImage(), idle);
}

TEST_F(MicColumnTest, RoomWithMembersOnTheMicsScreenshot) {
    open();
    const std::int32_t onMic[] = {kAnn, kBob, kCid};
    const char* names[] = {"阿强", "小红", "星星点灯"};
    for (int mic = 0; mic < 3; ++mic)
        deliver(tookPublicMic(onMic[mic], names[mic], static_cast<std::int16_t>(mic),
                              mic == 1 ? 300000 : 0));
    deliver(
        buildMicTaken({UserId{kDee}, "路人甲", UserId{kDee}, "路人甲", 0, 6, -1, 0, 0, 0, 0, 0}));
    // Each panel gets a few pictures of the test pattern, one mode apiece.
    std::uint32_t clock = 1;
    // One stream for each member, with offsets 0, 7 and 14 so that the panels show different
    // pictures.
    std::vector<std::unique_ptr<test::PatternStream>> cameras;
    for (int mic = 0; mic < 3; ++mic)
        cameras.push_back(std::make_unique<test::PatternStream>(1, onMic[mic], mic * 7));
    // Eight rounds of 125 ms make one second at 8 pictures per second. The fragments go straight
    // into the panels, so no network is involved.
    for (int i = 0; i < 8; ++i) {
        loop_.advance(125);
        for (int mic = 0; mic < 3; ++mic)
            for (const auto& f : test::cutFragments(cameras[mic]->next(loop_.tick()), clock))
                panel(mic).fragmentIn(f);
    }
    // Lets a little more than a second pass, so timed work due in that span has run before the
    // pictures are checked and the window is grabbed.
    loop_.advance(1100);
    QCoreApplication::processEvents();
    for (int mic = 0; mic < 3; ++mic) {
        SCOPED_TRACE(mic);
        EXPECT_TRUE(panel(mic).display().hasPicture());
    }
    saveScreenshot(*window_, "room-mics.png");
    saveDocScreenshot(*window_, "room-mics.png");
}

// The session's login key and the deployment's key, as the room window gets them.
constexpr std::int32_t kLoginKey = 48213;

// Binds a window's panels to the sources of the given RoomAudio, so several panels play into one
// output. The login key is passed as a function, to be asked for when it is needed.
MicMedia micMediaOf(const RoomAudio& audio) {
    return MicMedia{.scrambleKey = std::string(deploy_defaults::kScrambleKey),
                    .loginKey = [] { return kLoginKey; },
                    .sources = audio.sources()};
}

// Packets of a 500 Hz tone as a member's sender makes them.
std::vector<MediaRecord> toneRecords(int count) {
    // One encoder makes the whole series, as a real sender would, so any state it carries runs on
    // from packet to packet. The packets are numbered from 0 and stamped 1000, 1100, 1200 and so
    // on, in steps of 100.
    RoomEncoder encoder;
    std::vector<MediaRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(
            buildAudioPacket(i, 1000 + 100 * i, encoder.encode(testing::toneChunk(8000))));
    return records;
}

TEST_F(MicColumnTest, APublicMicPanelRegistersForItsMemberAndPlaysIntoTheProcesssOutput) {
    LoopbackUdp mediaServer;
    RoomAudio audio({.input = "null", .output = "null"});
    RoomHost host;
    host.micMedia = micMediaOf(audio);
    open(0, 0b111111, 0, std::move(host));
    // Building the window must not open the output; it starts when the first public mic panel
    // does.
    EXPECT_FALSE(audio.outputRunning());

    // The record names the test's own socket as the media server, so the panel's registration
    // arrives there and can be read back.
    deliver(tookPublicMic(kAnn, "阿强", 0, 0, mediaServer.port()));
    ASSERT_TRUE(column().micPanel(0)->active());
    const auto request = mediaServer.receive();
    ASSERT_TRUE(request);
    const auto registration = readReceiveRequest(request->bytes);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->userId, kAnn);
    // The key travels scrambled as hex text. Undoing it with the same scramble key must give the
    // login key as decimal digits, "48213".
    EXPECT_EQ(unscrambleHex(registration->keyText, deploy_defaults::kScrambleKey),
              std::to_string(kLoginKey));
    EXPECT_TRUE(audio.outputRunning());
    EXPECT_EQ(audio.outputError(), "");

    // A second member plays into the same output, as a stream of his own.
    deliver(tookPublicMic(kBob, "小红", 1, 0, mediaServer.port()));
    PlayoutSource* ann = column().micPanel(0)->kivAudioRecv().source();
    PlayoutSource* bob = column().micPanel(1)->kivAudioRecv().source();
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_NE(ann, bob);

    // The member's sound on channel 2 is decoded and handed to the mixer.
    const auto sendTone = [&](int chunks) {
        for (const MediaRecord& record : toneRecords(chunks)) {
            column().micPanel(0)->channel().route(AVReceiveChannel::kAudioChannel, record);
            loop_.advance(100);
        }
        loop_.advance(1500);
    };
    sendTone(12);
    EXPECT_GT(column().micPanel(0)->kivAudioRecv().counters().played, 0u);
}

TEST_F(MicColumnTest, TheListenAndWatchSwitchesReachTheMembersSoundAndTransport) {
    LoopbackUdp mediaServer;
    RoomAudio audio({.input = "null", .output = "null"});
    RoomHost host;
    host.micMedia = micMediaOf(audio);
    open(0, 0b111111, 0, std::move(host));
    deliver(tookPublicMic(kAnn, "阿强", 2, 0, mediaServer.port()));
    // Takes the first registration off the socket, so the one received after watching is switched
    // back on must be a new one.
    ASSERT_TRUE(mediaServer.receive());
    TkivAVRecv& panel = *column().micPanel(2);

    mics().setListen(2, false);
    EXPECT_TRUE(column().receiverMuted(2));
    EXPECT_FALSE(panel.kivAudioRecv().active());
    // Listening off stops the sound alone; the transport has to keep running because the video
    // uses it too.
    EXPECT_TRUE(panel.channel().transport().running());
    const auto refusedBefore = panel.kivAudioRecv().counters().refused;
    panel.channel().route(AVReceiveChannel::kAudioChannel, toneRecords(1).front());
    // Sound that arrives while the receiver is off is counted as refused and not played, so one
    // packet raises the count by exactly one.
    EXPECT_EQ(panel.kivAudioRecv().counters().refused, refusedBefore + 1);
    mics().setListen(2, true);
    EXPECT_TRUE(panel.kivAudioRecv().active());

    // Watching off stops the transport as well; back on registers again.
    mics().setWatch(2, false);
    EXPECT_TRUE(panel.channel().paused());
    EXPECT_FALSE(panel.channel().transport().running());
    mics().setWatch(2, true);
    EXPECT_FALSE(panel.channel().paused());
    const auto again = mediaServer.receive();
    ASSERT_TRUE(again);
    EXPECT_EQ(readReceiveRequest(again->bytes)->userId, kAnn);

    deliver(leftMic(kAnn, "阿强", 2));
    // The panel object stays in the column after the member leaves, so the reference taken earlier
    // is still valid here; just its activity and transport have ended.
    EXPECT_FALSE(panel.active());
    EXPECT_FALSE(panel.channel().transport().running());
}

TEST_F(MicColumnTest, AnOutputThatCannotOpenLeavesThePanelsSilentButWorking) {
    // Two ways for the output to fail: a file output without a path, and a path in a folder that
    // doesn't exist. In both the panel must start as usual, with the failure visible in
    // outputError alone.
    for (const char* output : {"file:", "file:/nonexistent-folder/out.wav"}) {
        SCOPED_TRACE(output);
        RoomAudio audio({.input = "null", .output = output});
        RoomHost host;
        host.micMedia = micMediaOf(audio);
        open(0, 0b111111, 0, std::move(host));
        deliver(tookPublicMic(kAnn, "阿强", 0));
        EXPECT_TRUE(column().micPanel(0)->active());
        EXPECT_TRUE(panel(0).isShowing());
        EXPECT_FALSE(audio.outputRunning());
        EXPECT_NE(audio.outputError(), "");
        window_.reset();
    }
}

TEST_F(MicColumnTest, TheGrantStartsThePublisherWithTheSessionsKeyAndTheOwnPanelPreviews) {
    LoopbackUdp mediaServer;
    TempFolder folder;
    folder.writeFile("AVSet.ini", "[AVSet]\r\nVideoDrvIndex=5\r\n");
    RoomAudio audio({.input = "null", .output = "null"});
    TkivAVSend* publisher = nullptr;
    RoomHost host;
    host.micMedia = micMediaOf(audio);
    host.rosterSetup.programFolder = folder.path();
    // The window calls this while it is being opened and takes ownership of the result. The raw
    // pointer is kept for the checks and is valid as long as the window holds the publisher.
    host.makePublisher = [this, &publisher, &audio] {
        auto made = std::make_unique<TkivAVSend>(loop_, std::string(deploy_defaults::kScrambleKey),
                                                 audio.inputs());
        publisher = made.get();
        return made;
    };
    open(0, 0b111111, 0, std::move(host));
    ASSERT_NE(publisher, nullptr);

    deliver(tookPublicMic(kOwnId, "小明", 0, 0, mediaServer.port()));
    EXPECT_TRUE(column().micPanel(0)->channel().local());
    // Besides proving that the own panel stays silent, the empty socket ensures that the request
    // read later is the publisher's.
    EXPECT_FALSE(mediaServer.receive(100));  // the own panel registers for nothing
    EXPECT_FALSE(publisher->running());
    // The grant, not the taking of the mic, starts the publisher. It carries the test socket's
    // port, so the publish request arrives there.
    deliver(buildSendingGranted({0, 1, kMediaAddress, mediaServer.port()}));
    ASSERT_TRUE(publisher->running());
    EXPECT_EQ(publisher->videoMode(), 1);
    EXPECT_EQ(publisher->captureFrameRate(), 8);
    EXPECT_EQ(publisher->compressFrameRate(), 100);
    // The 5 is the VideoDrvIndex from AVSet.ini, which shows that the file was read from the
    // program folder given by the test. The file sets nothing else, so the mode and rates above
    // don't come from it.
    EXPECT_EQ(publisher->video().captureForm().deviceIndex(), 5);
    const auto request = mediaServer.receive();
    ASSERT_TRUE(request);
    const auto registration = readPublishRequest(request->bytes);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->userId, kOwnId);
    EXPECT_EQ(unscrambleHex(registration->keyText, deploy_defaults::kScrambleKey),
              std::to_string(kLoginKey));

    deliver(leftMic(kOwnId, "小明", 0));
    EXPECT_FALSE(publisher->running());
}

}  // namespace
}  // namespace kiv
