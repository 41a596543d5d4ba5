/*
 * Tests the video panel from fragments to pixels, along with its buttons, caption, gauge and user
 * menu. Pictures take one of two ways in: fragmentIn() feeds a cache that releases them as the
 * manual loop's time moves on, and decodeNow() draws at once and may be called from another
 * thread. The tests need start() first, and its last argument marks the user's own panel. Results
 * are read from the display's image and counters, the button states and the callbacks in events().
 */
#include "app/TkivVideoRecv.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/TVideoDisplay.h"
#include "foundation/ManualEventLoop.h"
#include "media/texts.h"
#include "tests/app/GuiSupport.h"
#include "tests/media/VideoStream.h"

namespace kiv {
namespace {

using Panel = VideoRecvPanel;

// The panel as the room makes it: with the program folder's pictures, on virtual time for its
// cache, so that a test decides when fragments are due.
class VideoPanelTest : public ::testing::Test {
protected:
    void SetUp() override { guiApplication(); }

    // The loop belongs to the fixture and outlives the panel. init() comes before start() and
    // gives the buttons their icons from the picture folder.
    std::unique_ptr<TkivVideoRecv> makePanel(InMicType type, QWidget* parent = nullptr) {
        auto panel = std::make_unique<TkivVideoRecv>(loop_, parent);
        panel->init(std::string(KIV_PROGRAM_FOLDER) + "/Picture/", type);
        return panel;
    }

    // Sends `frames` pictures of the test pattern, 125 ms apart, and lets the cache release them.
    void stream(TkivVideoRecv& panel, test::PatternStream& camera, int frames) {
        for (int i = 0; i < frames; ++i) {
            loop_.advance(125);
            for (const auto& f : test::cutFragments(camera.next(loop_.tick()), clock_))
                panel.fragmentIn(f);
        }
        loop_.advance(1100);
        QCoreApplication::processEvents();
    }

    // The sum of the three colour parts, from 0 to 765. A limit written as 3 * 220 therefore means
    // an average of 220 for each part.
    static int brightness(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); }

    ManualEventLoop loop_;
    std::uint32_t clock_ = 1;
};

TEST_F(VideoPanelTest, ShowsTheDecodedPictureTheRightWayUpAndScaledToEachSize) {
    // Declared before the panels, so it is destroyed after them. Each panel has both a smart
    // pointer and a Qt parent: going first, it leaves its parent, and the window does not delete
    // it a second time.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto small = makePanel(InMicType::PubMic, &window);
    auto large = makePanel(InMicType::AllPriMic, &window);
    row->addWidget(small.get(), 0, Qt::AlignTop);
    row->addWidget(large.get(), 0, Qt::AlignTop);
    small->start(UserId{10001}, "房主老王", 8000, "127.0.0.1", {}, false);
    large->start(UserId{10002}, "小燕子", 8000, "127.0.0.1", {}, false);
    // Four steps from the smallest size: 176 + 4 * 44 = 352 and 144 + 4 * 36 = 288.
    for (int i = 0; i < 4; ++i) large->button(Panel::kEnlargeIcon)->click();
    EXPECT_EQ(large->videoArea()->size(), QSize(352, 288));
    test::PatternStream camera(1, 10001);
    // Both panels get the very same fragments, so any difference between the two pictures can only
    // come from the scaling.
    for (int i = 0; i < 8; ++i) {
        loop_.advance(125);
        for (const auto& f : test::cutFragments(camera.next(loop_.tick()), clock_)) {
            small->fragmentIn(f);
            large->fragmentIn(f);
        }
    }
    loop_.advance(1100);
    QCoreApplication::processEvents();
    for (TkivVideoRecv* panel : {small.get(), large.get()}) {
        const QSize area = panel->videoArea()->size();
        SCOPED_TRACE(area.width());
        ASSERT_TRUE(panel->display().hasPicture());
        const QImage shown = panel->display().shownImage();
        EXPECT_EQ(shown.size(), area);
        // The picture fills the video area from its corner and leaves no margin.
        EXPECT_EQ(panel->display().shownAt(), QPoint(0, 0));
        // White bar top left, black bar top right, the dark band at the bottom.
        EXPECT_GT(brightness(shown.pixel(2, 2)), 3 * 220);
        // The three samples together settle the orientation: a mirrored picture would swap the
        // white and black bars, and one upside down would have the dark band at the top.
        EXPECT_LT(brightness(shown.pixel(area.width() - 3, 2)), 3 * 40);
        EXPECT_LT(brightness(shown.pixel(2, area.height() - 3)), 3 * 80);
        // What the surface painted is what it holds.
        const QImage painted = panel->display().grab().toImage();
        EXPECT_EQ(painted.pixel(2, 2), shown.pixel(2, 2));
    }
    window.show();
    QCoreApplication::processEvents();
    saveDocScreenshot(window, "video-panels.png");
}

TEST_F(VideoPanelTest, SizeButtonsStepByFortyFourByThirtySixBetweenTheLimits) {
    auto panel = makePanel(InMicType::PubMic);
    panel->start(UserId{3}, "n", 1, "a", {}, false);
    QToolButton* enlarge = panel->button(Panel::kEnlargeIcon);
    QToolButton* shrink = panel->button(Panel::kShrinkIcon);
    EXPECT_EQ(enlarge->toolTip(), QString::fromUtf8(video_text::kEnlargeHint.data()));
    EXPECT_FALSE(enlarge->icon().isNull()) << "the icons of the program folder";
    // The panel starts at its smallest size, so this click must change nothing.
    shrink->click();
    EXPECT_EQ(panel->videoArea()->size(), QSize(176, 144));
    // Eleven clicks reach the largest size, 176 + 11 * 44 = 660 by 144 + 11 * 36 = 540. The
    // twelfth must have no effect.
    for (int k = 1; k <= 12; ++k) enlarge->click();
    EXPECT_EQ(panel->videoArea()->size(), QSize(660, 540));
    // The widget's own size has to follow the outer size that the panel's logic works out, or the
    // buttons and caption would not fit around the grown picture.
    const auto outer = panel->panel().outerSize();
    EXPECT_EQ(panel->size(), QSize(outer.width, outer.height));
    // One step back gives 616 by 504 at once, so the click beyond the limit was not stored up.
    shrink->click();
    EXPECT_EQ(panel->videoArea()->size(), QSize(616, 504));
}

TEST_F(VideoPanelTest, CaptionGaugeAndSwitchesShowThePanelsState) {
    auto panel = makePanel(InMicType::PubMic);
    std::vector<bool> videoSwitched;
    panel->events().onVideoSwitch = [&](Panel&, UserId, const std::string&, bool on,
                                        const std::string&,
                                        std::int32_t) { videoSwitched.push_back(on); };
    // The name has seven characters, and the caption keeps the first six.
    panel->start(UserId{4}, "一二三四五六七", 1, "a", {}, false);
    // The time is given in milliseconds and shown in whole seconds: 95000 becomes 95.
    panel->setMicCanUser(95000);
    EXPECT_EQ(panel->captionLabel()->text(), QString::fromUtf8("一二三四五六   麦时:95秒"));
    // A volume of 5 stands at 15 on the gauge, so the two scales are not the same.
    panel->setVolume(5);
    EXPECT_EQ(panel->gauge()->value(), 15);
    QToolButton* video = panel->button(Panel::kVideoOnIcon);
    // The video is on after start(), so the first click reports false, and the same button then
    // carries the hint of the off state.
    video->click();
    EXPECT_EQ(videoSwitched, std::vector<bool>{false});
    EXPECT_EQ(video->toolTip(), QString::fromUtf8(video_text::kVideoOffHint.data()));
    // Stopping removes the name and the time and brings back the standing caption.
    panel->stop();
    EXPECT_EQ(panel->captionLabel()->text(), QString::fromUtf8(video_text::kCaption.data()));
}

TEST_F(VideoPanelTest, TheUserMenuShowsTheEntriesTheRightsAllow) {
    auto panel = makePanel(InMicType::PubMic);
    panel->show();
    int asked = 0;
    std::vector<std::string> forbidden;
    // The panel asks for the user's state each time the menu opens, and the answers go back
    // through the two references. Here muted = true is what makes the last entry read 解除禁言 (lift
    // the mute).
    panel->events().onPopupMenu = [&](Panel&, UserId, bool& mic, bool& muted) {
        ++asked;
        mic = false;
        muted = true;
    };
    panel->events().onForbid = [&](Panel&, UserId, const std::string& nick) {
        forbidden.push_back(nick);
    };
    panel->start(UserId{6}, "阿飞", 1, "a", {.mute = true, .addTime = true}, false);
    // Has to exist before the click, because it makes the choice in the menu that the click opens.
    // That choice is what ends in onForbid.
    MenuChooser chooser(6);
    panel->button(Panel::kUserMenuIcon)->click();
    ASSERT_TRUE(waitUntil([&] { return !chooser.items.isEmpty(); }));
    EXPECT_EQ(asked, 1);
    std::vector<QString> visible;
    // Entries that the rights rule out stay in the menu as hidden actions, so the list is filtered
    // by visibility. Separators have no text to compare.
    for (QAction* action : panel->popupMenu()->actions())
        if (action->isVisible() && !action->isSeparator()) visible.push_back(action->text());
    const std::vector<QString> expected = {
        QString::fromUtf8("选中聊天用户"), QString::fromUtf8("选中赠送用户"),
        QString::fromUtf8("查看用户资料"), QString::fromUtf8("解除禁言")};
    EXPECT_EQ(visible, expected);
    EXPECT_EQ(forbidden, std::vector<std::string>{"阿飞"});

    // The user's own panel has no menu.
    auto local = makePanel(InMicType::PubMic);
    local->events().onPopupMenu = panel->events().onPopupMenu;
    // All four rights are granted, so missing rights cannot be the reason the menu stays away. The
    // callback is shared with the first panel, and an unchanged count shows it was not asked.
    local->start(UserId{6}, "me", 1, "a", {true, true, true, true}, true);
    local->button(Panel::kUserMenuIcon)->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(VideoPanelTest, ThePreviewPaintsFromTheCaptureThreadWithoutTheUserInterfaceThread) {
    auto panel = makePanel(InMicType::PubMic);
    panel->start(UserId{7}, "me", 1, "a", {}, true);
    test::PatternStream camera(1, 7);
    std::vector<test::CompressedFrame> frames;
    // The pictures are compressed beforehand, so the second thread does nothing but hand them to
    // the panel.
    for (int i = 0; i < 8; ++i) frames.push_back(camera.next(static_cast<Tick>(125 * i)));
    std::thread capture([&] {
        for (const auto& f : frames) panel->decodeNow(f.bytes);
    });
    // The test blocks here without running the event loop, so the eight pictures counted next
    // cannot have depended on it.
    capture.join();
    EXPECT_EQ(panel->display().picturesShown(), 8);
    QCoreApplication::processEvents();
    EXPECT_GT(brightness(panel->display().shownImage().pixel(2, 2)), 3 * 220);
}

TEST_F(VideoPanelTest, OnlyPaintsOfAPictureOnScreenCountAsPainted) {
    auto panel = makePanel(InMicType::PubMic);
    panel->start(UserId{8}, "me", 1, "a", {}, true);
    // Qt ignores repaint() on a widget that is not visible.
    panel->display().repaint();
    EXPECT_EQ(panel->display().picturesPainted(), 0);  // hidden, and no picture yet

    test::PatternStream camera(1, 8);
    panel->decodeNow(camera.next(0).bytes);
    panel->display().repaint();
    EXPECT_EQ(panel->display().picturesPainted(), 0);  // a picture, but nothing on screen

    panel->show();
    // A window comes on screen some time after show(), so the first paint is waited for.
    ASSERT_TRUE(waitUntil([&] { return panel->display().picturesPainted() > 0; }));
    const int painted = panel->display().picturesPainted();
    // On a visible widget repaint() paints before it returns, which is why exactly one more is
    // expected without a wait.
    panel->display().repaint();
    EXPECT_EQ(panel->display().picturesPainted(), painted + 1);
    // Counts pictures taken in, not paints: one call of decodeNow() remains one however often it
    // is painted.
    EXPECT_EQ(panel->display().picturesShown(), 1);
}

}  // namespace
}  // namespace kiv
