// The skins as a user switches them in a room of the demo service: every surface of the room
// takes the skin, the chat views (web pages) included.
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineView>
#include <algorithm>

#include <gtest/gtest.h>

#include "app/ChatMulti.h"
#include "app/UserListView.h"
#include "app/kivRoomHall.h"
#include "app/views/ukivWebView.h"
#include "room/RosterViews.h"
#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/DemoClientTest.h"
#include "tests/app/e2e/Patience.h"

namespace kiv::e2e {
namespace {

constexpr std::int32_t kXiaoming = 10001;
constexpr std::int32_t kHallRoom = 1001;
constexpr char kHallRoomWelcome[] = "欢迎光临欢乐大厅！";
// The order of resources/Skin/Skin.ini.
constexpr int kDefaultSkin = 0;
constexpr int kDarkSkin = 1;
constexpr char kDarkViewBackground[] = "rgb(28, 30, 34)";

int luminance(QRgb pixel) {
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

double meanLuminance(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += luminance(image.pixel(x, y));
    return image.isNull() ? 0 : sum / (image.width() * image.height());
}

// The share of the picture that is close to white.
double brightShare(const QImage& image) {
    long bright = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            bright += luminance(image.pixel(x, y)) > 215 ? 1 : 0;
    return image.isNull() ? 1 : static_cast<double>(bright) / (image.width() * image.height());
}

// The spread between the darkest and the lightest pixel: a check box that shows has some.
int contrast(const QImage& image) {
    int low = 255;
    int high = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            low = std::min(low, luminance(image.pixel(x, y)));
            high = std::max(high, luminance(image.pixel(x, y)));
        }
    }
    return high - low;
}

QString bodyBackground(QWebEngineView& view) {
    return evaluate(view, QStringLiteral("getComputedStyle(document.body).backgroundColor"))
        .toString();
}

// Every tab of the tab widget lies within its bar and within the panel that holds it: none
// hides behind the scroll arrows or past the panel's edge.
::testing::AssertionResult everyTabShows(const QTabWidget& tabs) {
    const QTabBar* bar = tabs.tabBar();
    const QWidget* panel = tabs.parentWidget();
    const int visible =
        std::min(bar->width(), panel->width() - bar->mapTo(panel, QPoint(0, 0)).x());
    for (int tab = 0; tab < bar->count(); ++tab) {
        if (bar->tabRect(tab).right() >= visible)
            return ::testing::AssertionFailure()
                   << bar->tabText(tab).toStdString() << " ends at " << bar->tabRect(tab).right()
                   << " of " << visible << " pixels";
    }
    return ::testing::AssertionSuccess();
}

// The layout settles a moment after a skin change.
::testing::AssertionResult everyTabShowsSoon(const QTabWidget& tabs) {
    waitUntil([&] { return static_cast<bool>(everyTabShows(tabs)); }, 2000);
    return everyTabShows(tabs);
}

class Skins : public DemoClientTest {
protected:
    void chooseSkin(int index) {
        MenuChooser chooser(index);
        ASSERT_TRUE(clickVisibleButton(QString::fromUtf8("设置皮肤")));
        ASSERT_GT(chooser.items.size(), index);
    }
};

TEST_F(Skins, EverySkinThemesEverySurfaceOfTheRoomAndShowsEveryTab) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kHallRoom));
    TfrmChatMulti& room = *roomOnShow();
    ASSERT_TRUE(waitUntil(
        [&] { return pageText(*room.privateView()).contains(QString::fromUtf8(kHallRoomWelcome)); },
        kPatienceMs));

    // The welcome lines follow each other without an empty line between them, once the view's
    // style sheet, which arrives on its own, has been applied.
    const auto gaps = [&] {
        return evaluate(*room.privateView(),
                        QStringLiteral(
                            "[...document.querySelectorAll('font[style*=\"display: block\"]')]"
                            ".map(f => f.getBoundingClientRect()).map((r, i, all) => i == 0 ? 0 : "
                            "r.top - all[i - 1].bottom)"))
            .toList();
    };
    const auto noEmptyLines = [&] {
        const QList<QVariant> found = gaps();
        return found.size() == 3 &&
               std::ranges::all_of(found, [](const QVariant& gap) { return gap.toDouble() < 4.0; });
    };
    EXPECT_TRUE(waitUntil(noEmptyLines, kPatienceMs))
        << evaluate(*room.privateView(), QStringLiteral("document.body.innerHTML"))
               .toString()
               .toStdString();

    ASSERT_NO_FATAL_FAILURE(chooseSkin(kDefaultSkin));
    EXPECT_TRUE(everyTabShowsSoon(*room.memberTabs()));
    auto* giftTabs = room.findChild<QTabWidget*>(QStringLiteral("givetabs"));
    ASSERT_NE(giftTabs, nullptr);
    EXPECT_TRUE(everyTabShowsSoon(*giftTabs));
    saveDocScreenshot(hall(), "room-default-skin.png");

    ASSERT_NO_FATAL_FAILURE(chooseSkin(kDarkSkin));
    for (TkivWebChat* view : {room.publicView(), room.privateView()}) {
        EXPECT_TRUE(
            waitUntil([&] { return bodyBackground(*view) == QLatin1String(kDarkViewBackground); },
                      kPatienceMs))
            << view->objectName().toStdString() << ": " << bodyBackground(*view).toStdString();
    }
    TUserTreeView* members = room.memberBox(RosterViews::kMembers);
    EXPECT_LT(meanLuminance(members->viewport()->grab().toImage()), 80);
    auto* sendColumn = room.findChild<QWidget*>(QStringLiteral("sendcolumn"));
    ASSERT_NE(sendColumn, nullptr);
    const QImage column = sendColumn->grab().toImage();
    EXPECT_LT(luminance(column.pixel(2, column.height() - 3)), 80);
    for (QCheckBox* box : room.findChildren<QCheckBox*>()) {
        if (!box->isVisible()) continue;
        const QImage indicator = box->grab(QRect(0, 0, box->height(), box->height())).toImage();
        EXPECT_GT(contrast(indicator), 80) << box->text().toStdString();
    }
    EXPECT_TRUE(everyTabShowsSoon(*room.memberTabs()));
    EXPECT_TRUE(everyTabShowsSoon(*giftTabs));
    waitUntil([] { return false; }, 500);
    const double bright = brightShare(hall().grab().toImage());
    EXPECT_LT(bright, 0.03) << "a share of " << bright << " of the window is close to white";
    saveDocScreenshot(hall(), "room-dark-skin.png");

    ASSERT_NO_FATAL_FAILURE(chooseSkin(kDefaultSkin));
    EXPECT_TRUE(waitUntil(
        [&] { return bodyBackground(*room.publicView()) != QLatin1String(kDarkViewBackground); },
        kPatienceMs));
}

}  // namespace
}  // namespace kiv::e2e
