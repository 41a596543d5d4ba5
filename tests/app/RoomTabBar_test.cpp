/*
 * Drives the row of room tabs through its public face: a RoomTabState goes in through setState(),
 * and captions, object names, visibility and signals are read back. The caption rule is checked
 * alone through the static tabCaption(), without any widget. The other tests share a fixture that
 * shows a fresh row for each test and mostly start from the same three rooms. The last one paints
 * that row under each listed skin and compares pixels, relying on the object names that setState()
 * gave the tabs.
 */
#include "app/RoomTabBar.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "tests/app/GuiSupport.h"

namespace kiv {
namespace {

TEST(RoomTabBar, ACaptionIsTheFirstTwelveSingleByteCharacters) {
    struct Case {
        const char* name;
        const char* caption;
    };
    // The limit counts a Chinese character as two: six of them fill the twelve, and "ab" plus five
    // of them is 2 + 10 = 12 as well. With "abc" in front, five more make 13, so the cut falls
    // after the fourth and the caption has 11.
    const Case cases[] = {
        {"大厅一号房", "大厅一号房"},
        {"abcdefghijklmnop", "abcdefghijkl"},
        {"音乐之声，一起来唱歌吧", "音乐之声，一"},
        {"ab音乐之声，一起", "ab音乐之声，"},
        // The seventh double-byte character would need bytes 12 and 13: it goes whole.
        {"abc音乐之声，一起", "abc音乐之声"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomTabBar::tabCaption(c.name), QString::fromUtf8(c.caption)) << c.name;
    }
}

class TabRow : public ::testing::Test {
protected:
    void SetUp() override {
        guiApplication();
        bar_ = std::make_unique<RoomTabBar>(QString::fromUtf8("  聊天大厅"),
                                            QStringLiteral("/nowhere/"));
        bar_->resize(1000, 42);
        // Qt counts a child as visible only when its parents are shown, so without this every
        // isVisible() check on a tab would be false.
        bar_->show();
    }

    // Room 1001 is on show and 1002 is in the closing set, which leaves 1003 as the plain tab.
    static RoomTabState threeRooms() {
        return RoomTabState{
            {{1001, "大厅一号房"}, {1002, "音乐之声"}, {1003, "夜色聊吧"}}, 1001, {1002}};
    }

    std::unique_ptr<RoomTabBar> bar_;  // after the application object
};

TEST_F(TabRow, ATabClickNamesItsRoomAndTheCloseButtonTheRoomOnShow) {
    bar_->setState(threeRooms());
    QSignalSpy tabs(bar_.get(), &RoomTabBar::tabClicked);
    QSignalSpy closes(bar_.get(), &RoomTabBar::closeClicked);
    bar_->tab(2)->click();
    // click() works on a hidden button too, so the single signal counted below shows that an empty
    // tab reports nothing.
    bar_->tab(4)->click();  // unused: hidden and without a room
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs.front().front().toInt(), 1003);
    ASSERT_TRUE(bar_->closeButton()->isVisible());
    EXPECT_EQ(bar_->closeButton()->objectName(), QStringLiteral("closeRoomButton"));
    bar_->closeButton()->click();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.front().front().toInt(), 1001);
    // An index outside 0 to kTabs - 1 answers null on either side instead of reaching past the
    // tabs.
    EXPECT_EQ(bar_->tab(-1), nullptr);
    EXPECT_EQ(bar_->tab(RoomTabBar::kTabs), nullptr);
}

TEST_F(TabRow, WithoutARoomOnShowThereIsNothingToClose) {
    RoomTabState state = threeRooms();
    // With no room on show, tab 0 becomes a plain tab, while tab 1 keeps its mark: the two states
    // are independent.
    state.onShow.reset();
    bar_->setState(state);
    EXPECT_FALSE(bar_->closeButton()->isVisible());
    EXPECT_EQ(bar_->tab(0)->objectName(), QStringLiteral("toolbutton"));
    EXPECT_EQ(bar_->tab(1)->objectName(), QStringLiteral("roomnamebutton"));
    // An empty state must also clear what the three rooms left behind: the tabs are hidden and
    // their captions return to the placeholder.
    bar_->setState({});
    for (int i = 0; i < RoomTabBar::kTabs; ++i) {
        EXPECT_FALSE(bar_->tab(i)->isVisible()) << i;
        EXPECT_EQ(bar_->tab(i)->text(), QString::fromUtf8("房间名")) << i;
    }
}

// The room on show, a room whispered to and a plain tab must be told apart at a glance in
// every skin that ships.
TEST_F(TabRow, EveryShippedSkinPaintsTheThreeTabKindsDifferently) {
    bar_->setState(threeRooms());
    ASSERT_EQ(bar_->tab(0)->objectName(), QStringLiteral("atroom"));
    ASSERT_EQ(bar_->tab(1)->objectName(), QStringLiteral("roomnamebutton"));
    ASSERT_EQ(bar_->tab(2)->objectName(), QStringLiteral("toolbutton"));
    for (const char* skin : {"kivroom.skn", "dark.skn"}) {
        QFile file(QStringLiteral(KIV_SOURCE_DIR "/resources/Skin/") + QLatin1String(skin));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << skin;
        bar_->setStyleSheet(QString::fromUtf8(file.readAll()));
        const QImage row = bar_->grab().toImage();
        QList<QColor> backgrounds;
        for (int i = 0; i < 3; ++i) {
            // The sample lies six pixels in from the tab's corner. The tab's geometry is used
            // directly as a place in the picture of the row, which holds while the tabs sit
            // directly in the bar and one logical pixel is one image pixel.
            const QPoint inside = bar_->tab(i)->geometry().topLeft() + QPoint(6, 6);
            backgrounds << row.pixelColor(inside);
        }
        // All three pairs are compared, since two equal backgrounds could hide behind a third that
        // differs.
        EXPECT_NE(backgrounds[0], backgrounds[1]) << skin;
        EXPECT_NE(backgrounds[0], backgrounds[2]) << skin;
        EXPECT_NE(backgrounds[1], backgrounds[2]) << skin;
    }
}

}  // namespace
}  // namespace kiv
