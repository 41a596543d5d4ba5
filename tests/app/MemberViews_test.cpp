/*
 * Tests the member lists of a room at several levels: a column fed with server records through a
 * room session, a list model on a bare store, and single rows painted into an image. A record
 * changes the session's lists, the models follow with row insertions and removals, and the views
 * and tab captions show the result. Spies and model checkers are attached before the change they
 * are to watch. The member information window is tested apart, from a hand-built record.
 */
#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/MemberListModel.h"
#include "app/MemberPictures.h"
#include "app/MemberRowDelegate.h"
#include "app/MemberTabs.h"
#include "app/QtText.h"
#include "app/UserListView.h"
#include "app/uUserInfo.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MemberInfo.h"
#include "room/RoomSession.h"
#include "room/UserManage.h"
#include "tests/app/GuiSupport.h"
#include "tests/room/RoomFakes.h"

namespace kiv {
namespace {

using test::Bytes;
using test::message;

constexpr std::int32_t kOwnId = 7;

// Gives both sort fields the same value, so a test sets a member's place with one number. Lower
// numbers come first: orders 5, 3 and 1 are listed as 1, 3, 5.
MemberRecord registered(std::int32_t id, std::string name, std::uint8_t order) {
    MemberRecord member = test::member(id, std::move(name));
    member.userType = MemberRecord::kRegistered;
    member.levelOrder = order;
    member.manageOrder = order;
    return member;
}

// The number of members stands at offset 20 and the members follow from 24 without gaps, so the
// third one starts at 24 + 2 * kBytes.
Bytes memberList(const std::vector<MemberRecord>& members) {
    Bytes list = message(cmd::kMemberList, 24 + members.size() * MemberRecord::kBytes);
    test::Fill(list).putI32(20, static_cast<std::int32_t>(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        test::putMember(list, 24 + i * MemberRecord::kBytes, members[i]);
    }
    return list;
}

// The id is written twice: at offset 8 of the message and again inside the member record that
// starts at 20.
Bytes memberEntered(const MemberRecord& member) {
    Bytes entered = message(cmd::kMemberEntered, 20 + MemberRecord::kBytes);
    test::Fill(entered).putI32(8, member.userId);
    test::putMember(entered, 20, member);
    return entered;
}

Bytes memberLeft(std::int32_t userId, std::string_view nickname) {
    // The nickname field at 22 takes 31 bytes, one more than the 30 given to putSs, hence 22 + 31.
    Bytes left = message(cmd::kMemberLeftNotice, 22 + 31);
    test::Fill fill(left);
    fill.putI32(16, userId);
    fill.putSs(22, 30, nickname);
    return left;
}

// Reads the ids through the model's role, as a view would. Compared with listIds, which asks the
// list itself, it shows whether the model has kept up.
std::vector<std::int32_t> modelIds(const TMemberListModel& model) {
    std::vector<std::int32_t> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.index(row).data(TMemberListModel::kUserIdRole).toInt());
    }
    return ids;
}

std::vector<std::int32_t> listIds(const MemberList& list) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < list.count(); ++i) ids.push_back(list.at(i).userId);
    return ids;
}

// A room session without its window, its member column shown.
class MemberColumn : public ::testing::Test {
protected:
    void SetUp() override {
        guiApplication();
        session_ = std::make_unique<RoomSession>(
            loop_, link_, view_,
            RoomSettings{.roomPorts = {20011, 20022, 20033}, .clientId = 5, .adapterAddress = {}},
            figures_,
            Roster::Setup{.levelFormat = {},
                          .fileExists = [](const auto&) { return false; },
                          .programFolder = {}});
        OwnUserRecord user;
        user.userId = kOwnId;
        user.userType = MemberRecord::kRegistered;
        RoomDescriptor room;
        room.roomId = 1001;
        room.networkLine = 1;
        // The session is started with the own user and the room before the column is given its
        // lists; member records are delivered only after that.
        session_->start(user, room, 0x0100007F);
        // No pictures at all: rows draw without them.
        column_ = std::make_unique<TMemberTabs>(
            std::make_shared<const TMemberPictures>(toPath(freshFolder("nopictures")) + "/"));
        column_->showRoster(*session_);
        column_->resize(200, 500);
        column_->show();
    }

    // A record the session does not take fails the test, but the assertion leaves only this
    // function: the test body runs on.
    void deliver(const Bytes& record) { ASSERT_TRUE(session_->dispatch(record)); }
    TMemberListModel& model(RosterViews::Tab tab) { return *column_->view(tab)->memberModel(); }
    // Waits, because a caption may be set from the Qt event loop some time after the rows, which
    // the tests check directly after a delivery. The tab's enum value is also its index in the tab
    // widget.
    bool captionShown(RosterViews::Tab tab, const char* utf8) {
        return waitUntil([&] {
            return column_->tabs()->tabText(static_cast<int>(tab)) == QString::fromUtf8(utf8);
        });
    }

    ManualEventLoop loop_{1000};
    test::FakeRoomLink link_;
    test::FakeRoomView view_;
    AccountFigures figures_;
    std::unique_ptr<TMemberTabs> column_;  // outlives the session whose lists it shows
    std::unique_ptr<RoomSession> session_;
};

TEST_F(MemberColumn, RowsComeAndGoOneAtATimeWithoutARebuild) {
    TMemberListModel& members = model(RosterViews::kMembers);
    // Checks the model at every change signal and aborts the program on an inconsistency, such as
    // a row count that does not fit the announced insertion.
    QAbstractItemModelTester checker(&members,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&members, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&members, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&members, &QAbstractItemModel::modelReset);

    deliver(memberList(
        {registered(kOwnId, "小明", 5), registered(12, "阿强", 3), registered(15, "小红", 1)}));
    EXPECT_EQ(modelIds(members), (std::vector<std::int32_t>{15, 12, kOwnId}));
    // One signal for each of the three members, not one for the whole list.
    EXPECT_EQ(inserted.count(), 3);
    // Qt moves a persistent index along with its row: member 12 is at row 1 now, at row 2 once 20
    // has entered above it, and at row 1 again when 15 has left.
    const QPersistentModelIndex aQiang(members.index(1));

    // Order 2 falls between 15 with order 1 and 12 with order 3, so the new row is row 1.
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both 1 for a single row.
    deliver(memberEntered(registered(20, "星星", 2)));
    EXPECT_EQ(modelIds(members), (std::vector<std::int32_t>{15, 20, 12, kOwnId}));
    ASSERT_EQ(inserted.count(), 4);
    EXPECT_EQ(inserted.last().at(1).toInt(), 1);
    EXPECT_EQ(inserted.last().at(2).toInt(), 1);

    // Member 15 has the lowest order and so stands at row 0, which the removal signal must name.
    deliver(memberLeft(15, "小红"));
    EXPECT_EQ(modelIds(members), (std::vector<std::int32_t>{20, 12, kOwnId}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 0);
    EXPECT_EQ(removed.last().at(2).toInt(), 0);

    EXPECT_EQ(reset.count(), 0);
    // A rebuilt model would have dropped this index.
    ASSERT_TRUE(aQiang.isValid());
    EXPECT_EQ(aQiang.data(TMemberListModel::kUserIdRole).toInt(), 12);
    // Three came with the list, one entered and one left, so the caption counts 3.
    EXPECT_TRUE(captionShown(RosterViews::kMembers, "用户 /3"));
}

TEST_F(MemberColumn, EveryTabShowsItsListUnderItsCaption) {
    MemberRecord manager = registered(30, "管理员", 2);
    manager.managerLevel = 1;
    // The queued member comes with the list and leaves again, so the mic queue tab has to fill and
    // then empty.
    MemberRecord queued = registered(40, "排麦", 4);
    queued.micState = MemberRecord::kMicQueued;
    MemberRecord own = registered(kOwnId, "小明", 1);
    // The own member is the only hidden one, which gives the hidden tab exactly one row.
    own.hidden = true;
    deliver(memberList({manager, queued, own, registered(12, "阿强", 3)}));
    deliver(memberLeft(40, "排麦"));
    const RosterViews& views = session_->views();
    // Here the expected rows and captions come from the session's own views, so the loop shows
    // only that the column agrees with them. The fixed values after it pin down the content of two
    // tabs.
    for (std::size_t tab = 0; tab < RosterViews::kTabs; ++tab) {
        const auto which = static_cast<RosterViews::Tab>(tab);
        EXPECT_EQ(modelIds(model(which)), listIds(views.list(which))) << tab;
        EXPECT_TRUE(captionShown(which, views.caption(which).c_str())) << tab;
    }
    // The removal's caption reached the mic queue tab.
    EXPECT_TRUE(captionShown(RosterViews::kMicQueue, "麦序 /0"));
    EXPECT_EQ(modelIds(model(RosterViews::kHidden)), (std::vector<std::int32_t>{kOwnId}));
}

TEST_F(MemberColumn, SearchBoxKeepsMatchingNicknamesAndIds) {
    deliver(memberList(
        {registered(51234, "阿强", 3), registered(20, "a12b", 2), registered(30, "路人", 1)}));
    TMemberListModel& members = model(RosterViews::kMembers);
    QSignalSpy reset(&members, &QAbstractItemModel::modelReset);
    // The blanks are trimmed and "12" is sought anywhere in the text: it is found in the id 51234
    // and in the nickname "a12b", but not in member 30. The order by level stays, so 20 with order
    // 2 precedes 51234 with order 3.
    column_->searchBox()->setText(QStringLiteral("  12 "));
    EXPECT_EQ(modelIds(members), (std::vector<std::int32_t>{20, 51234}));
    EXPECT_TRUE(captionShown(RosterViews::kMembers, "用户 /2"));
    column_->searchBox()->clear();
    EXPECT_EQ(modelIds(members), (std::vector<std::int32_t>{30, 20, 51234}));
    // Filtering and clearing both work by removing and inserting rows, without a model reset.
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(MemberColumn, ClicksOnARowGiveItsMember) {
    deliver(memberList({registered(12, "阿强", 3), registered(15, "小红", 1)}));
    TUserTreeView* view = column_->view(RosterViews::kMembers);
    QSignalSpy selected(column_.get(), &TMemberTabs::selectUser);
    QSignalSpy operated(column_.get(), &TMemberTabs::operateUser);
    QSignalSpy doubled(column_.get(), &TMemberTabs::dbUser);
    // Row 1 is member 12, since its order 3 comes after the 1 of member 15. visualRect gives
    // viewport coordinates, so the clicks go to the viewport and not to the view.
    const QPoint second = view->visualRect(model(RosterViews::kMembers).index(1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).toInt(), 12);
    EXPECT_EQ(view->selectedUserId(), 12);
    const QPoint first = view->visualRect(model(RosterViews::kMembers).index(0)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, first);
    ASSERT_EQ(operated.count(), 1);
    EXPECT_EQ(operated.last().at(0).toInt(), 15);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    // A simulated double click is made of several mouse events, so only a lower bound is asked
    // for.
    ASSERT_GE(doubled.count(), 1);
    EXPECT_EQ(doubled.last().at(0).toInt(), 12);
    // Below the last row there is nobody to pick.
    const auto selections = selected.count();
    // Two rows fill just the top of a column 500 pixels high, so this point lies on empty space.
    // The count is compared with the one taken just before, as the earlier clicks may have added
    // selections.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 400));
    EXPECT_EQ(selected.count(), selections);
}

TEST(MemberListModel, CatchesUpWithSeveralChangesAtOnce) {
    guiApplication();
    TUserManage store;
    MemberList list(MemberList::Options{});
    std::vector<std::int32_t> refused;
    // `refused` is captured by reference: filling it later changes what the list accepts, with no
    // new handler, once the views are resynced.
    list.setAcceptHandler([&refused](const MemberRecord& member, std::size_t) {
        return std::ranges::find(refused, member.userId) == refused.end();
    });
    // The list is attached before members are added, so each add reaches it.
    store.attachView(list);
    for (std::int32_t id = 1; id <= 6; ++id) {
        store.add(registered(id, "m" + std::to_string(id), static_cast<std::uint8_t>(id)));
    }
    // Made when the list already holds six members, so the model starts with those rows, and the
    // spies below count only later changes.
    TMemberListModel model(list);
    list.setRepaintHandler([&model] { model.sync(); });
    QAbstractItemModelTester checker(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // A resync takes 2 and 5 out without a repaint; the next member's repaint shows it all.
    refused = {2, 5};
    store.resyncViews();
    // Member 7 has the same order as member 3 and goes behind it, ahead of 4. The model now has to
    // bring 1 to 6 to 1, 3, 7, 4, 6 in one sync.
    store.add(registered(7, "m7", 3));
    EXPECT_EQ(modelIds(model), (std::vector<std::int32_t>{1, 3, 7, 4, 6}));
    EXPECT_EQ(modelIds(model), listIds(list));
    // Rows 2 and 5 are not neighbours, so their removal takes two signals; member 7 takes one
    // insertion.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

// Rows drawn into an image, with pictures of plain colours so that each one can be told apart.
class MemberRow : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 34;
    const QColor kHeadColours[2] = {QColor(0, 0, 255), QColor(0, 160, 0)};
    const QColor kMicColours[3] = {QColor(255, 200, 0), QColor(0, 200, 200), QColor(128, 0, 128)};
    const QColor kLevelColour{200, 60, 0};
    // Background of an even row. paint draws row 0, so a pixel of this colour means that nothing
    // was drawn there.
    const QColor kEvenRow{0xF3, 0xF3, 0xF3};

    void SetUp() override {
        guiApplication();
        folder_ = freshFolder("memberrow");
        // Two heads and three mic pictures: the cases with picture numbers outside these strips
        // depend on the counts.
        writeStrip("ImgsHead32.bmp", 32, {kHeadColours[0], kHeadColours[1]});
        writeStrip("ImgsMicType.bmp", 16, {kMicColours[0], kMicColours[1], kMicColours[2]});
        QImage level(16, 16, QImage::Format_RGB32);
        level.fill(kLevelColour);
        ASSERT_TRUE(level.save(toPath(folder_ / "vip.bmp"), "BMP"));
        QImage forbid(12, 12, QImage::Format_RGB32);
        forbid.fill(QColor(255, 0, 255));
        // A black square from 3 to 8 inside a magenta border; the muted check samples point (5, 5)
        // of the picture, well within the black.
        for (int y = 3; y < 9; ++y) {
            for (int x = 3; x < 9; ++x) forbid.setPixelColor(x, y, Qt::black);
        }
        ASSERT_TRUE(forbid.save(toPath(folder_ / "ForbidChat.bmp"), "BMP"));
    }

    // Cells on white, which the top-left pixel masks away.
    void writeStrip(const char* name, int cell, const std::vector<QColor>& colours) {
        QImage strip(cell * static_cast<int>(colours.size()), cell, QImage::Format_RGB32);
        strip.fill(Qt::white);
        QPainter painter(&strip);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // Each colour stays 2 pixels inside its cell, so the strip's top-left pixel is white
            // whatever the colours are. With 32-pixel cells the second colour starts at x = 34.
            painter.fillRect(static_cast<int>(i) * cell + 2, 2, cell - 4, cell - 4, colours[i]);
        }
        painter.end();
        ASSERT_TRUE(strip.save(toPath(folder_ / name), "BMP"));
    }

    // The record is copied into stored_ and the list is a member too, so both outlive the call.
    // Each call makes a new list, so the model has just one row, row 0.
    QImage paint(const MemberRecord& member, const std::filesystem::path& folder) {
        stored_ = member;
        list_.emplace(MemberList::Options{.changeColor = false, .changePic = false});
        list_->addToView(stored_);
        TMemberListModel model(*list_);
        TMemberRowDelegate delegate(std::make_shared<const TMemberPictures>(toPath(folder) + "/"));
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // No view is involved: the option carries only the rectangle, with no selection or focus
        // state, so the row is painted in its plain look.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, kWidth, kHeight);
        delegate.paint(&painter, option, model.index(0));
        return image;
    }

    std::filesystem::path folder_;
    MemberRecord stored_;
    std::optional<MemberList> list_;
};

TEST_F(MemberRow, LongNicknameWithoutPicturesStopsBeforeThePictures) {
    MemberRecord member = registered(123456, "一二三四五六七八九十一二三四五", 1);
    member.levelColour = 0x000000FF;  // red, as 0x00BBGGRR
    member.headPicture = 3;
    member.micState = 1;
    member.levelPicture = "vip";
    member.muted = true;
    // The record asks for a head, a mic, a level and a muted picture, but the folder holds none,
    // so only text can appear.
    const QImage row = paint(member, freshFolder("empty"));
    bool redText = false;
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor pixel = row.pixelColor(x, y);
            // The limits leave room for the blended edges of letters. The row background, 243 in
            // each channel, fails the green and blue limits and cannot count as red text.
            if (pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110) redText = true;
        }
    }
    EXPECT_TRUE(redText);
    // Nothing at all right of where the level picture would be: no text, no pictures.
    for (int y = 0; y < kHeight; ++y) {
        // Covers x from 166 to 199. ASSERT stops at the first wrong pixel, where EXPECT could
        // report over a thousand.
        for (int x = kWidth - 34; x < kWidth; ++x) {
            ASSERT_EQ(row.pixelColor(x, y), kEvenRow) << x << "," << y;
        }
    }
}

TEST_F(MemberRow, PicturesFollowTheRecord) {
    // With mic state 0 the picture is the one in idleMic, so {0, 2} shows picture 2; with another
    // state, the state decides. The last four fields are the colours expected at the sample points
    // below.
    struct Case {
        std::int16_t head;
        std::uint8_t micState;
        std::uint8_t idleMic;
        std::string level;
        bool muted;
        QColor headPixel;
        QColor micPixel;
        QColor levelPixel;
        QColor mutedPixel;
    };
    const QColor none = kEvenRow;
    const std::vector<Case> cases = {
        {1, 0, 2, "vip", true, kHeadColours[1], kMicColours[2], kLevelColour, Qt::black},
        // Past the strip: the first head; mic state 1 shows picture 2.
        {9, 1, 0, "vip", false, kHeadColours[0], kMicColours[2], kLevelColour, none},
        // A negative head, a mic picture past the strip, a name leaving the folder.
        {-1, 6, 0, "../vip", false, none, none, none, none},
        {0, 0, 1, "", false, kHeadColours[0], kMicColours[1], none, none},
    };
    for (const Case& c : cases) {
        MemberRecord member = registered(12, "阿强", 1);
        member.headPicture = c.head;
        member.micState = c.micState;
        member.idleMicPicture = c.idleMic;
        member.levelPicture = c.level;
        member.muted = c.muted;
        const QImage row = paint(member, folder_);
        // Each sample lies near the middle of a picture: the head cell is 32 wide, the mic cell
        // starts at 200 - 17 = 183 and is read at 191, the level cell starts at 166 and is read at
        // 174, and the muted picture starts at (30, 24) and is read at (35, 29).
        EXPECT_EQ(row.pixelColor(16, 17), c.headPixel) << c.head;
        EXPECT_EQ(row.pixelColor(kWidth - 17 + 8, 17), c.micPixel) << int(c.micState);
        EXPECT_EQ(row.pixelColor(kWidth - 34 + 8, 17), c.levelPixel) << c.level;
        EXPECT_EQ(row.pixelColor(30 + 5, kHeight - 10 + 5), c.mutedPixel) << c.muted;
    }
}

// Fields stand at fixed byte offsets, some of them odd, so they are put in one by one. The
// nickname carries angle brackets and a second line on purpose, and the contact fields are not
// written.
Bytes infoRecord(std::int32_t id, std::int16_t sex, std::int16_t age, bool notPublic) {
    Bytes record(MemberInfo::kBytes);
    test::Fill fill(record);
    fill.putI32(0, id);
    fill.putSs(4, 30, "阿<强>\r\n第二行");
    fill.putI16(37, sex);
    fill.putI16(39, age);
    fill.putSs(45, 10, "VIP1");
    fill.putI16(56, notPublic ? 1 : 0);
    return record;
}

QString field(const TfrmUserInfo& window, const char* name) {
    const auto* line = window.findChild<QLineEdit*>(QString::fromLatin1(name));
    return line == nullptr ? QStringLiteral("<none>") : line->text();
}

TEST(UserInfoWindow, ShowsTheFieldsOfTheAnswer) {
    guiApplication();
    TfrmUserInfo window;
    window.fill(MemberInfo::decode(infoRecord(51234, 1, 23, true)));
    window.show();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("查看资料"));
    EXPECT_EQ(window.userId(), 51234);
    EXPECT_EQ(field(window, "userid"), QStringLiteral("51234"));
    // The brackets are dropped and the text ends at the line break: "阿<强>" with a second line is
    // shown as "阿强".
    EXPECT_EQ(field(window, "nickname"), QString::fromUtf8("阿强"));
    // The record has no score: no field claims one.
    EXPECT_EQ(field(window, "score"), QStringLiteral("<none>"));
    // Sex 1 is shown as 女 and 0, in the second fill below, as 男.
    EXPECT_EQ(field(window, "sex"), QString::fromUtf8("女"));
    EXPECT_EQ(field(window, "age"), QStringLiteral("23"));
    EXPECT_EQ(field(window, "level"), QStringLiteral("VIP1"));
    EXPECT_TRUE(window.findChild<QLineEdit*>(QStringLiteral("level"))->isVisibleTo(&window));
    const auto* note = window.findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    // The note appears for a member marked as not public, while sex, age and level are still
    // shown.
    EXPECT_EQ(note->text(), QString::fromUtf8("该用户信息不公开"));
    for (const QLineEdit* contact : window.findChildren<QLineEdit*>(QStringLiteral("contact"))) {
        EXPECT_TRUE(contact->text().isEmpty());
    }

    // The same window is filled again: each value must be replaced, and the note from the first
    // member must go.
    window.fill(MemberInfo::decode(infoRecord(51234, 0, 30, false)));
    EXPECT_EQ(field(window, "sex"), QString::fromUtf8("男"));
    EXPECT_EQ(field(window, "age"), QStringLiteral("30"));
    EXPECT_TRUE(note->text().isEmpty());
}

}  // namespace
}  // namespace kiv
