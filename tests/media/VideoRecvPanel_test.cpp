/*
 * Drives the receiving video panel through its public calls and checks the state it reports, with
 * no window involved. The usual path is init() with the mic type, start() with the member, rights
 * and a last flag that marks the member's own picture, then clicks, and stop(). What the panel
 * wants from the room goes out through the handlers in events(), so the tests install lambdas that
 * record or count the calls. Handlers are optional, and some tests leave them out on purpose.
 */
#include "media/VideoRecvPanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/texts.h"

namespace kiv {
namespace {

using Size = VideoRecvPanel::Size;
using Entry = VideoRecvPanel::MenuEntry;

TEST(VideoRecvPanel, RequestedWidthsSnapToTwelvePictureSizes) {
    // Sizes are 176 + 44k by 144 + 36k for k = 0..11. A width is rounded down unless it is within
    // 5 pixels of the next size: 214 stays at 176, 215 becomes 220, and likewise 654 gives 616 but
    // 655 gives 660. Widths outside the range end at the smallest or largest size.
    const struct {
        int requested;
        Size picture;
    } cases[] = {{100, {176, 144}}, {176, {176, 144}}, {214, {176, 144}},
                 {215, {220, 180}}, {400, {396, 324}}, {654, {616, 504}},
                 {655, {660, 540}}, {660, {660, 540}}, {5000, {660, 540}}};
    for (const auto& c : cases) {
        EXPECT_EQ(VideoRecvPanel::pictureSizeForWidth(c.requested), c.picture) << c.requested;
    }
}

TEST(VideoRecvPanel, ElevenEnlargementsReachTheLargestSizeAndStopThere) {
    VideoRecvPanel panel;
    panel.init(InMicType::PubMic);
    // The panel starts at the smallest size; a refused step returns false and leaves the size as
    // it was.
    EXPECT_FALSE(panel.shrink());
    EXPECT_EQ(panel.pictureSize(), (Size{176, 144}));
    // The last step, k = 11, gives 176 + 484 = 660 by 144 + 396 = 540.
    for (int k = 1; k <= 11; ++k) {
        EXPECT_TRUE(panel.enlarge()) << k;
        EXPECT_EQ(panel.pictureSize(), (Size{176 + 44 * k, 144 + 36 * k}));
    }
    EXPECT_EQ(panel.pictureSize(), (Size{660, 540}));
    EXPECT_FALSE(panel.enlarge());
    EXPECT_EQ(panel.pictureSize(), (Size{660, 540}));
    EXPECT_TRUE(panel.shrink());
    EXPECT_EQ(panel.pictureSize(), (Size{616, 504}));
    // The border counts on both sides in each direction, while the caption and the bar add to the
    // height only.
    const Size outer = panel.outerSize();
    EXPECT_EQ(outer.width, 616 + 2 * VideoRecvPanel::kBorderPx);
    EXPECT_EQ(outer.height, 504 + 2 * VideoRecvPanel::kBorderPx + VideoRecvPanel::kCaptionPx +
                                VideoRecvPanel::kBarPx);
}

TEST(VideoRecvPanel, CaptionCutsTheNicknameToTwelveColumnsAndAddsTheMicTime) {
    VideoRecvPanel panel;
    panel.init(InMicType::PubMic);
    EXPECT_EQ(panel.caption(), video_text::kCaption);
    // Seven double-byte characters take 14 columns; six fill the 12 exactly and the seventh is
    // dropped.
    panel.start(UserId{7}, "一二三四五六七", 8000, "10.0.0.1", {}, false);
    EXPECT_EQ(panel.caption(), "一二三四五六");
    // -1 stands for no known mic time, and the caption then shows the nickname alone.
    EXPECT_EQ(panel.micCanUser(), -1);
    // The time is given in milliseconds and shown in seconds: 95000 becomes 95. A time of 0 takes
    // the suffix away again.
    panel.setMicCanUser(95000);
    EXPECT_EQ(panel.caption(), "一二三四五六   麦时:95秒");
    panel.setMicCanUser(0);
    EXPECT_EQ(panel.caption(), "一二三四五六");
    // Ascii counts one column, a double-byte character two and is never split.
    panel.start(UserId{8}, "  ab一二三四五六 ", 8000, "10.0.0.1", {}, false);
    EXPECT_EQ(panel.caption(), "ab一二三四五");
    panel.stop();
    EXPECT_EQ(panel.caption(), video_text::kCaption);
}

TEST(VideoRecvPanel, VolumeBelowThirtyIsRaisedByTen) {
    VideoRecvPanel panel;
    // The raise applies to 1..29 only: 29 becomes 39, 30 stays 30, and 0 stays 0 so that silence
    // still reads as silence. Values outside 0..100 are clamped, so -4 gives 0 and 250 gives 100.
    const struct {
        int volume, gauge;
    } cases[] = {{5, 15},  {0, 0},     {35, 35}, {1, 11},   {29, 39},
                 {30, 30}, {100, 100}, {-4, 0},  {250, 100}};
    for (const auto& c : cases) {
        panel.setVolume(c.volume);
        EXPECT_EQ(panel.gauge(), c.gauge) << c.volume;
    }
}

TEST(VideoRecvPanel, TheFourRightsDecideTheManagementEntries) {
    // One right at a time shows that each right governs its own entry and no other; the first and
    // last rows cover none and all four.
    const struct {
        VideoRecvPanel::Rights rights;
        bool takeOff, addTime, mute, kick;
    } cases[] = {
        {{}, false, false, false, false},
        {{.kick = true}, false, false, false, true},
        {{.mute = true}, false, false, true, false},
        {{.addTime = true}, false, true, false, false},
        {{.takeOff = true}, true, false, false, false},
        {{true, true, true, true}, true, true, true, true},
    };
    for (const auto& c : cases) {
        VideoRecvPanel panel;
        panel.init(InMicType::PubMic);
        panel.start(UserId{3}, "n", 1, "a", c.rights, false);
        const auto& menu = panel.menu();
        // The menu is indexed by the enum value, so the order of the entries has to match the
        // order of MenuEntry.
        auto visible = [&](Entry e) { return menu[static_cast<std::size_t>(e)].visible; };
        EXPECT_TRUE(visible(Entry::SelectUser) && visible(Entry::SelectGive) &&
                    visible(Entry::DispInfo));
        EXPECT_EQ(visible(Entry::CancelMic), c.takeOff);
        EXPECT_EQ(visible(Entry::AddMicTime), c.addTime);
        EXPECT_EQ(visible(Entry::Forbid), c.mute);
        EXPECT_EQ(visible(Entry::DropUser), c.kick);
    }
}

TEST(VideoRecvPanel, UserMenuAsksTheRoomAndTheEntriesRaiseTheirEvents) {
    VideoRecvPanel panel;
    panel.init(InMicType::PubMic);
    // The popup handler captures these by reference, so changing them between clicks changes what
    // the room answers.
    bool holdsMic = false, muted = true;
    int asked = 0;
    std::vector<std::string> raised;
    auto& ev = panel.events();
    ev.onPopupMenu = [&](VideoRecvPanel& sender, UserId user, bool& mic, bool& mute) {
        EXPECT_EQ(&sender, &panel);
        EXPECT_EQ(user, UserId{42});
        ++asked;
        mic = holdsMic;
        mute = muted;
    };
    auto record = [&](const char* name) {
        return [&raised, name](VideoRecvPanel&, UserId user, const std::string& nick) {
            raised.push_back(std::string(name) + ":" + std::to_string(idValue(user)) + ":" + nick);
        };
    };
    ev.onSelectUser = record("select");
    ev.onForbid = record("forbid");
    ev.onDropUser = record("drop");
    EXPECT_FALSE(panel.userMenuClicked()) << "not showing";
    panel.start(UserId{42}, "阿飞", 1, "a", {true, true, true, true}, false);
    EXPECT_TRUE(panel.hasPopupMenu());
    ASSERT_TRUE(panel.userMenuClicked());
    // Still one: the click before start() was turned down without asking the room.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(panel.menu()[static_cast<std::size_t>(Entry::Forbid)].text, video_text::kUnforbid);
    // The right to add time is there, but the room said this member holds no mic, and both are
    // needed for the entry to show.
    EXPECT_FALSE(panel.menu()[static_cast<std::size_t>(Entry::AddMicTime)].visible);
    holdsMic = true;
    muted = false;
    ASSERT_TRUE(panel.userMenuClicked());
    EXPECT_EQ(panel.menu()[static_cast<std::size_t>(Entry::Forbid)].text, video_text::kForbid);
    EXPECT_TRUE(panel.menu()[static_cast<std::size_t>(Entry::AddMicTime)].visible);
    for (const Entry e : {Entry::SelectUser, Entry::SelectGive, Entry::Separator, Entry::AddMicTime,
                          Entry::Forbid, Entry::DropUser})
        panel.chooseMenuEntry(e);
    // Entries without a handler raise nothing.
    EXPECT_EQ(raised,
              (std::vector<std::string>{"select:42:阿飞", "forbid:42:阿飞", "drop:42:阿飞"}));

    VideoRecvPanel local;
    local.init(InMicType::PubMic);
    // The same handler is installed here, so a wrongly opened menu would raise asked and also fail
    // the sender check inside it.
    local.events().onPopupMenu = ev.onPopupMenu;
    local.start(UserId{42}, "me", 1, "a", {true, true, true, true}, true);
    EXPECT_FALSE(local.hasPopupMenu());
    EXPECT_FALSE(local.userMenuClicked());
    EXPECT_EQ(asked, 2);
}

TEST(VideoRecvPanel, SwitchesFlipIconAndHintAndTellTheRoomTheMicPosition) {
    VideoRecvPanel panel;
    panel.init(InMicType::PubMic);
    panel.start(UserId{5}, "x", 1, "a", {}, false);
    panel.setMicPosition(2);
    std::vector<std::string> seen;
    // Folds a call into one string: "video-5x2" is the video switch turned off for user 5,
    // nickname x, an empty message and mic position 2.
    auto record = [&seen](const char* name) {
        return [&seen, name](VideoRecvPanel&, UserId u, const std::string& nick, bool on,
                             const std::string& message, std::int32_t position) {
            seen.push_back(std::string(name) + (on ? "+" : "-") + std::to_string(idValue(u)) +
                           nick + message + std::to_string(position));
        };
    };
    panel.events().onVideoSwitch = record("video");
    panel.events().onAudioSwitch = record("audio");
    EXPECT_EQ(panel.videoIcon(), VideoRecvPanel::kVideoOnIcon);
    EXPECT_EQ(panel.videoHint(), video_text::kVideoOnHint);
    panel.clickVideoSwitch();
    EXPECT_EQ(panel.videoIcon(), VideoRecvPanel::kVideoOffIcon);
    EXPECT_EQ(panel.videoHint(), video_text::kVideoOffHint);
    panel.clickAudioSwitch();
    EXPECT_EQ(panel.audioIcon(), VideoRecvPanel::kAudioOffIcon);
    EXPECT_EQ(panel.audioHint(), video_text::kAudioOffHint);
    panel.clickAudioSwitch();
    EXPECT_EQ(panel.audioHint(), video_text::kAudioOnHint);
    EXPECT_EQ(seen, (std::vector<std::string>{"video-5x2", "audio-5x2", "audio+5x2"}));

    // On a panel started as the member's own, the video switch is unavailable: the click changes
    // nothing and raises no event, so seen keeps its three entries.
    VideoRecvPanel local;
    local.start(UserId{5}, "x", 1, "a", {}, true);
    local.events().onVideoSwitch = record("video");
    EXPECT_FALSE(local.videoSwitchAvailable());
    local.clickVideoSwitch();
    EXPECT_TRUE(local.videoOn());
    EXPECT_EQ(seen.size(), 3U);
}

TEST(VideoRecvPanel, CloseSendsAPublicMicPanelHomeAndClosesOrStopsTheOthers) {
    using Outcome = VideoRecvPanel::CloseOutcome;
    // The hint follows the mic type alone, while the outcome also depends on the handler: NotInMic
    // shows the home hint, yet without a close handler the panel answers StopSelf.
    const struct {
        InMicType type;
        bool closeHandler;
        Outcome outcome;
        std::string_view hint;
    } cases[] = {
        {InMicType::PubMic, true, Outcome::HomeVideo, video_text::kHomeHint},
        {InMicType::NotInMic, false, Outcome::StopSelf, video_text::kHomeHint},
        {InMicType::AllPriMic, true, Outcome::CloseVideo, video_text::kCloseHint},
        {InMicType::FriPriMic, false, Outcome::StopSelf, video_text::kCloseHint},
    };
    for (const auto& c : cases) {
        VideoRecvPanel panel;
        panel.init(c.type);
        int home = 0, close = 0;
        // Installed for each type, so a count of 0 means that the panel chose not to raise the
        // event, not that nobody listened.
        panel.events().onHomeVideo = [&](VideoRecvPanel&, UserId, const std::string&) { ++home; };
        if (c.closeHandler)
            panel.events().onCloseVideo = [&](VideoRecvPanel&, UserId, const std::string&) {
                ++close;
            };
        panel.start(UserId{9}, "n", 1, "a", {}, false);
        panel.setMicCanUser(30000);
        EXPECT_EQ(panel.closeHint(), c.hint);
        EXPECT_EQ(panel.clickClose(), c.outcome);
        EXPECT_EQ(home, c.outcome == Outcome::HomeVideo ? 1 : 0);
        EXPECT_EQ(close, c.outcome == Outcome::CloseVideo ? 1 : 0);
        // Closing drops the mic time at once but keeps the member, so the caption falls back to
        // the bare nickname until stop().
        EXPECT_EQ(panel.micCanUser(), -1);
        EXPECT_EQ(panel.caption(), "n");
        // Stopping forgets the member; only a public-mic panel keeps its type.
        panel.stop();
        EXPECT_EQ(panel.micType(),
                  c.type == InMicType::PubMic ? InMicType::PubMic : InMicType::NotInMic);
        EXPECT_EQ(panel.userId(), UserId{0});
        EXPECT_FALSE(panel.hasPopupMenu());
    }
}

TEST(VideoRecvPanel, TheCursorSizesWithinFivePixelsOfAnEdge) {
    VideoRecvPanel panel;
    const Size outer = panel.outerSize();
    // The result is a set of bits: 1 for the left edge, 2 for the top, and 4 and 8 together for
    // the bottom right corner. A corner therefore combines two of them.
    EXPECT_EQ(panel.sizingEdges(0, 0), 1 | 2);
    EXPECT_EQ(panel.sizingEdges(4, 50), 1);
    // The zone covers offsets 0..4, so 5 is already outside it. On the far side width - 5 is the
    // last pixel inside and width - 6 is outside.
    EXPECT_EQ(panel.sizingEdges(5, 50), 0);
    EXPECT_EQ(panel.sizingEdges(outer.width - 1, outer.height - 1), 4 | 8);
    EXPECT_EQ(panel.sizingEdges(outer.width - 6, outer.height - 6), 0);
    // A point outside the panel gives 0, even though y = 3 alone would lie in the top zone.
    EXPECT_EQ(panel.sizingEdges(-1, 3), 0);
}

}  // namespace
}  // namespace kiv
