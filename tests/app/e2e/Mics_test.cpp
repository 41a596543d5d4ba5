// The mics as a user sees and hears them: a demo member played by kivbot on public mic 1
// shows and plays in the room window, the user takes a mic from the control panel and
// another kivbot decodes him, and a manager kivbot takes him off again.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/ChatMulti.h"
#include "app/MicColumn.h"
#include "app/TVideoDisplay.h"
#include "app/TkivAVRecv.h"
#include "app/kivControl.h"
#include "app/views/ukivWebView.h"
#include "foundation/IniFile.h"
#include "media/AvVideoInput.h"
#include "media/TestPattern.h"
#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/DemoBot.h"
#include "tests/app/e2e/DemoClientTest.h"
#include "tests/app/e2e/Patience.h"

namespace kiv::e2e {
namespace {

namespace fs = std::filesystem;

// docs/demo-accounts.md
constexpr std::int32_t kXiaoming = 10001;
constexpr std::int32_t kVipXiaohong = 10002;
constexpr std::int32_t kOwner = 10003;
constexpr std::int32_t kSiteManager = 10004;
constexpr std::int32_t kNightRoom = 1006;  // three public mics, nobody on them

// Colours after encoding, decoding and scaling stay this close to the pattern's.
constexpr int kColourTolerance = 48;
// A panel without pictures may match the black and the white bar, never the coloured ones.
constexpr int kBarsOfAPlainPanel = 2;
// The tone comes out of the mixer far above this; silence and decoder noise stay below.
constexpr double kHeardRms = 1000.0;

// Where the panel's picture lies in the panel, as painted.
QRect pictureIn(TkivAVRecv& panel) {
    const TVideoDisplay& display = panel.display();
    const QImage shown = display.shownImage();
    if (shown.isNull()) return {};
    return {display.mapTo(&panel, display.shownAt()), shown.size()};
}

// How many of the eight bars show their colour at their middle in a grab of the panel.
int barsShown(const QImage& grab, const QRect& picture) {
    if (picture.isEmpty()) return 0;
    const int y = picture.top() + TestPattern::barRows(picture.height()) / 2;
    int matching = 0;
    for (int bar = 0; bar < 8; ++bar) {
        const int x = picture.left() + picture.width() * (2 * bar + 1) / 16;
        const QColor seen = grab.pixelColor(x, y);
        const auto near = [](int value, int wanted) {
            return std::abs(value - wanted) <= kColourTolerance;
        };
        if (near(seen.red(), TestPattern::kBars[bar][0]) &&
            near(seen.green(), TestPattern::kBars[bar][1]) &&
            near(seen.blue(), TestPattern::kBars[bar][2]))
            ++matching;
    }
    return matching;
}

// The band under the bars, where the clock runs and the square moves.
QImage bandOf(const QImage& grab, const QRect& picture) {
    const int top = picture.top() + TestPattern::barRows(picture.height());
    return grab.copy(QRect(picture.left(), top, picture.width(), picture.bottom() - top));
}

// The samples a WAV file holds so far; the header's sizes are written only when it closes.
std::vector<std::int16_t> samplesSoFar(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::size_t data = bytes.find("data");
    std::vector<std::int16_t> samples;
    if (data == std::string::npos) return samples;
    for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        samples.push_back(
            static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8)));
    }
    return samples;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0.0;
}

int numberField(const std::string& line, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\"" + name + "\":(-?[0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

class MicsEndToEnd : public DemoClientTest {
protected:
    // Opens the control panel's mic menu with its button and picks the entry asking for
    // `kind`, as the user does.
    void chooseMic(TkivControl& control, int kind) {
        int item = -1;
        const QList<QAction*> entries = control.micMenu()->actions();
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i]->isVisible() && entries[i]->data().toInt() == kind &&
                !entries[i]->isSeparator())
                item = i;
        }
        ASSERT_GE(item, 0) << "no mic menu entry for kind " << kind;
        ASSERT_TRUE(entries[item]->isEnabled()) << entries[item]->text().toStdString();
        MenuChooser chooser(item);
        control.micButton()->click();
        ASSERT_FALSE(chooser.items.isEmpty()) << "the mic menu did not open";
    }
};

TEST_F(MicsEndToEnd, AMemberOnTheMicShowsAndPlaysAndTheUserTakesAMicUntilForcedOff) {
    const fs::path heard = freshFolder("e2e_heard") / "heard.wav";
    useAudioDevices("null", "file:" + heard.string());
    std::vector<std::unique_ptr<DemoBot>> bots;
    ASSERT_NO_FATAL_FAILURE(
        logInBeside(kVipXiaohong, {kXiaoming, kSiteManager, kOwner}, kNightRoom, bots));
    DemoBot* const publisher = bots[0].get();
    DemoBot* const watcher = bots[1].get();
    DemoBot* const manager = bots[2].get();
    // The test pattern is the camera after the machine's own ones.
    IniFile::writeKey(clientFolder() / "AVSet.ini", "AVSet", "VideoDrvIndex",
                      std::to_string(AvVideoInput::listCameras().size()));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TMicColumn& column = *roomOnShow()->micColumn();

    // 1. The member on public mic 1: his pictures in panel 1, his tone at the output.
    const std::string room = std::to_string(kNightRoom);
    ASSERT_TRUE(publisher->send("publish " + room + " --video testpattern --audio tone"));
    ASSERT_TRUE(publisher->send("mic " + room + " 1"));
    ASSERT_TRUE(publisher->waitForReport({R"("event":"publishing")"})) << publisher->transcript();
    TkivAVRecv& first = *column.micPanel(0);
    QImage grab;
    QRect picture;
    EXPECT_TRUE(waitUntil(
        [&] {
            grab = first.grab().toImage();
            picture = pictureIn(first);
            return barsShown(grab, picture) == 8;
        },
        kPatienceMs))
        << "bars matching in panel 1: " << barsShown(grab, picture);
    ASSERT_FALSE(picture.isEmpty()) << "no picture in panel 1";
    const QImage band = bandOf(grab, picture);
    EXPECT_TRUE(waitUntil(
        [&] {
            grab = first.grab().toImage();
            return pictureIn(first) == picture && barsShown(grab, picture) == 8 &&
                   bandOf(grab, picture) != band;
        },
        kPatienceMs))
        << "the picture in panel 1 stands still";

    // Half a second of what the output played while he was on, counted from now.
    const std::size_t from = samplesSoFar(heard).size();
    constexpr std::size_t kHalfSecond = 8000;
    ASSERT_TRUE(
        waitUntil([&] { return samplesSoFar(heard).size() >= from + kHalfSecond; }, kPatienceMs))
        << "nothing played into " << heard;
    EXPECT_GT(rms(samplesSoFar(heard), from), kHeardRms);

    // 2. The user takes the next public mic from the control panel; his own pictures go out.
    ASSERT_NO_FATAL_FAILURE(chooseMic(*column.control(), 1));
    ASSERT_TRUE(watcher->waitForReport(
        {R"("event":"micTaken")", R"("mic":2)", R"("id":)" + std::to_string(kVipXiaohong)}))
        << watcher->transcript();
    TkivAVRecv& own = *column.micPanel(1);
    EXPECT_TRUE(waitUntil([&] { return column.previewMic() == 1; }, kPatienceMs))
        << "the own pictures are previewed in panel " << column.previewMic() + 1;
    QRect ownPicture;
    EXPECT_TRUE(waitUntil(
        [&] {
            ownPicture = pictureIn(own);
            return barsShown(own.grab().toImage(), ownPicture) == 8;
        },
        kPatienceMs))
        << "the own preview does not show the test pattern";

    ASSERT_TRUE(watcher->send("watch " + room + " " + std::to_string(kVipXiaohong)));
    ASSERT_TRUE(watcher->waitForReport({R"("event":"watching")"})) << watcher->transcript();
    EXPECT_TRUE(watcher->waitForReport([](const std::string& line) {
        return line.find(R"("event":"media")") != std::string::npos &&
               numberField(line, "frames") > 0;
    })) << watcher->transcript();

    // 3. The owner takes him off: his panel empties and the watcher stops.
    ASSERT_TRUE(manager->send("forceoff " + room + " " + std::to_string(kVipXiaohong)));
    EXPECT_TRUE(manager->waitForReport({R"("event":"systemLine")", "成功抱用户下麦"}))
        << manager->transcript();
    EXPECT_TRUE(waitUntil(
        [&] {
            return !own.isShowing() && column.previewMic() == -1 &&
                   barsShown(own.grab().toImage(), ownPicture) <= kBarsOfAPlainPanel;
        },
        kPatienceMs))
        << "panel 2 still shows the own pictures: showing " << own.isShowing() << ", preview in "
        << column.previewMic() + 1 << ", bars " << barsShown(own.grab().toImage(), ownPicture);
    EXPECT_TRUE(watcher->waitForReport(
        {R"("event":"unwatched")", R"("id":)" + std::to_string(kVipXiaohong)}))
        << watcher->transcript();
    TfrmChatMulti& window = *roomOnShow();
    EXPECT_TRUE(waitUntil(
        [&] { return pageText(*window.publicView()).contains(QString::fromUtf8("强制下麦")); },
        kPatienceMs))
        << pageText(*window.publicView()).toStdString();
    // The member on mic 1 stays.
    EXPECT_TRUE(first.isShowing());
    EXPECT_EQ(barsShown(first.grab().toImage(), pictureIn(first)), 8);
}

}  // namespace
}  // namespace kiv::e2e
