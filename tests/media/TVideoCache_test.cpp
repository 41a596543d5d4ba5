/*
 * Tests the cache that delays incoming video fragments, puts them in timestamp order, then
 * rebuilds and decodes frames and hands pictures to an output callback. A fragment goes in through
 * add, which returns its position or -1, and a 3 ms tick on the loop releases at most one fragment
 * that is due. An empty picture tells the output that there is nothing to show, after half a
 * second of silence or when a frame cannot be decoded. After a loss or a flush the cache waits for
 * a key frame. The last two tests use really encoded frames, through the delay and through
 * decodeNow, which skips it.
 */
#include "media/TVideoCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/media/H264TestDecoder.h"
#include "tests/media/VideoStream.h"

namespace kiv {
namespace {

// A cache on virtual time recording each output: picture or none, and when.
struct CacheRig {
    // The callback keeps `this`, so a rig must stay where it was built.
    CacheRig() : cache(loop) {
        cache.setOutput([this](std::span<const std::uint8_t> picture) {
            outputs.push_back({loop.tick(), !picture.empty()});
        });
        cache.start();
    }
    struct Output {
        Tick at;
        bool picture;
    };
    // The frame length in the header is the size of this one fragment, so a single call describes
    // a complete frame. The data is filler that no decoder could use, which is enough for tests of
    // order and timing.
    int addFragment(std::uint32_t timestamp, std::int32_t frame, std::size_t bytes = 40,
                    bool key = false) {
        VideoFrameHeader header;
        header.frameNumber = frame;
        header.videoMode = 1;
        header.width = 176;
        header.height = 144;
        header.timestamp = timestamp;
        // A key frame has 128 added to the 2 that each fragment carries here.
        header.flags = key ? 130 : 2;
        header.dataLength = static_cast<std::int32_t>(bytes);
        const std::vector<std::uint8_t> data(bytes, 0x5A);
        return cache.add(buildVideoFragment(header, data));
    }
    std::size_t nones() const {
        std::size_t n = 0;
        for (const auto& o : outputs) n += o.picture ? 0 : 1;
        return n;
    }
    ManualEventLoop loop;
    TVideoCache cache;
    std::vector<Output> outputs;
};

TEST(TVideoCache, FragmentsAreKeptInClockOrderAndDuplicatesRefused) {
    CacheRig rig;
    // add returns the place in timestamp order: 1010 goes between 1000 and 1030 and gets 1, and
    // 999 goes to the front and gets 0. The timestamp alone makes a duplicate, whatever the frame
    // number, so four of the six stay.
    EXPECT_EQ(rig.addFragment(1000, 0), 0);
    EXPECT_EQ(rig.addFragment(1030, 0), 1);
    EXPECT_EQ(rig.addFragment(1010, 0), 1);
    EXPECT_EQ(rig.addFragment(1010, 0), -1) << "same timestamp";
    EXPECT_EQ(rig.addFragment(1000, 1), -1) << "same timestamp, other frame";
    EXPECT_EQ(rig.addFragment(999, 0), 0);
    EXPECT_EQ(rig.cache.size(), 4U);
}

TEST(TVideoCache, MalformedFragmentsAndAStoppedCacheAreRefused) {
    CacheRig rig;
    VideoFrameHeader header;
    header.timestamp = 5;
    header.dataLength = 10;
    const std::vector<std::uint8_t> data(10, 1);
    auto good = buildVideoFragment(header, data);
    // One byte short of the 37-byte header.
    auto shortOne = std::vector<std::uint8_t>(good.begin(), good.begin() + 36);
    auto longer = good;
    longer.push_back(0);
    // A bare header that claims -37 data bytes, so header and data would add up to 0.
    header.fragmentLength = -37;
    std::vector<std::uint8_t> negative(37);
    writeVideoFrameHeader(negative, header);
    for (const auto& bad : {shortOne, longer, negative, std::vector<std::uint8_t>{}})
        EXPECT_EQ(rig.cache.add(bad), -1);
    EXPECT_EQ(rig.cache.size(), 0U);
    // The undamaged fragment is taken, so the refusals above came from the damage alone.
    EXPECT_EQ(rig.cache.add(good), 0);
    // stop drops what is held, and add refuses from then on.
    rig.cache.stop();
    EXPECT_EQ(rig.cache.size(), 0U);
    EXPECT_EQ(rig.cache.add(good), -1);
}

TEST(TVideoCache, FragmentsAreReleasedTheDelayAfterTheStreamBeganOnePerTick) {
    CacheRig rig;
    rig.loop.advance(100);
    // A frame of three fragments cut 1 ms apart, and a second frame 125 ms later.
    rig.addFragment(5000, 0, 2500, true);
    rig.addFragment(5001, 0, 2500, true);
    rig.addFragment(5002, 0, 2500, true);
    rig.addFragment(5125, 1, 10);
    // The first fragment arrived at tick 100, so the four are due at 1100, 1101, 1102 and 1225.
    // The clock is now at 1099. The tick at 1101 lets one go, those at 1104 and 1107 one each,
    // although both were due by then, and the last goes after 1225.
    rig.loop.advance(999);
    EXPECT_EQ(rig.cache.size(), 4U) << "nothing before the delay";
    rig.loop.advance(3);
    EXPECT_EQ(rig.cache.size(), 3U);
    rig.loop.advance(6);
    EXPECT_EQ(rig.cache.size(), 1U);
    rig.loop.advance(200);
    EXPECT_EQ(rig.cache.size(), 0U);
}

TEST(TVideoCache, WithNothingToReleaseForHalfASecondTheOutputHearsNoPictureOnEveryTick) {
    CacheRig rig;
    rig.loop.advance(498);
    EXPECT_TRUE(rig.outputs.empty());
    rig.loop.advance(6);
    ASSERT_FALSE(rig.outputs.empty());
    // Ticks fall on multiples of 3, so the first one past 500 is at 501.
    EXPECT_GT(rig.outputs.front().at, Tick{500});
    EXPECT_LE(rig.outputs.front().at, Tick{503});
    const auto before = rig.outputs.size();
    rig.loop.advance(300);
    EXPECT_EQ(rig.outputs.size() - before, 100U) << "every 3 ms tick";
    EXPECT_EQ(rig.nones(), rig.outputs.size());
    // A fragment waiting for its due time is not silence.
    rig.addFragment(1, 0, 10, true);
    rig.loop.advance(1);
    const auto waiting = rig.outputs.size();
    // Added at 804, the fragment is due at 1804, and this runs to 1705. More than half a second
    // passes without a release, yet the output hears nothing because the cache is not empty.
    rig.loop.advance(900);
    EXPECT_EQ(rig.outputs.size(), waiting);
}

TEST(TVideoCache, AFragmentMoreThanTenSecondsFromItsDueTimeEmptiesTheCache) {
    CacheRig rig;
    // Timestamp 1000 arrives at tick 0 and is due 1000 ms later, so in this test due ticks and
    // timestamps are the same numbers.
    rig.addFragment(1000, 0, 10, true);
    rig.addFragment(12001, 1, 10);
    rig.addFragment(12002, 1, 10);
    rig.loop.advance(1006);
    // The first went at 1002; at 1005 the next is due at 12,001, more than 10 s away: all go.
    EXPECT_EQ(rig.cache.size(), 0U);
    EXPECT_TRUE(rig.cache.waitingForKeyFrame());
    // The next fragment is the new base: due a delay after it arrived.
    rig.loop.advance(50);
    rig.addFragment(90000, 2, 10, true);
    // The new base arrived at 1056 and is due at 2056. It is still held at 2052 and goes on the
    // tick at 2058. The jump of the sender's clock to 90000 has no effect, because the flush
    // forgot the old base.
    rig.loop.advance(996);
    EXPECT_EQ(rig.cache.size(), 1U);
    rig.loop.advance(6);
    EXPECT_EQ(rig.cache.size(), 0U);
}

TEST(TVideoCache, TenSecondsFromTheDueTimeIsStillInTime) {
    // Looked at on the tick at 1005: due at 11,005 is 10 s away, at 11,006 more.
    for (const std::uint32_t next : {11005U, 11006U}) {
        CacheRig rig;
        rig.addFragment(1000, 0, 10, true);
        rig.addFragment(next, 1, 10);
        rig.loop.advance(1006);
        EXPECT_EQ(rig.cache.size(), next == 11005U ? 1U : 0U) << next;
    }
}

TEST(TVideoCache, AFloodIsBoundedByDroppingTheOldestFragments) {
    CacheRig rig;
    for (std::uint32_t t = 0; t < TVideoCache::kMaxFragments + 150; ++t) rig.addFragment(t, 0);
    EXPECT_EQ(rig.cache.size(), TVideoCache::kMaxFragments);
    // Each add beyond the bound pushes out one fragment, here timestamps 0 to 149.
    EXPECT_EQ(rig.cache.dropped(), 150U);
    // Large fragments meet the byte bound first.
    CacheRig big;
    const std::size_t bytes = 60000;
    for (std::uint32_t t = 0; t < 100; ++t) big.addFragment(t, static_cast<std::int32_t>(t), bytes);
    EXPECT_LE(big.cache.bytes(), TVideoCache::kMaxBytes);
    // The byte count includes headers, so one fragment takes 60,037 bytes and the cache keeps as
    // many whole ones as fit.
    EXPECT_EQ(big.cache.size(), TVideoCache::kMaxBytes / (bytes + video_header::kBytes));
    // An old fragment that arrives after the bound dropped its neighbours still finds its place.
    EXPECT_GE(rig.addFragment(100, 0), 0);
}

TEST(TVideoCache, AFrameTheDecoderRefusesShowsNothingAndWaitsForAKeyFrame) {
    CacheRig rig;
    // A key frame whose data is no H.264 at all.
    rig.addFragment(1000, 0, 30, true);
    rig.loop.advance(1003);
    // One output in all: the waiting fragment kept the silence reports away until its release at
    // 1002, and the refused frame then gave one empty picture.
    ASSERT_EQ(rig.outputs.size(), 1U);
    EXPECT_FALSE(rig.outputs[0].picture);
    EXPECT_TRUE(rig.cache.waitingForKeyFrame());
}

// The test pattern encoded, cut, sent through a path that loses one fragment, repeats some and
// swaps neighbours, then reassembled, decoded and compared with what the camera saw.
TEST(TVideoCache, AfterALostFragmentNothingIsShownUntilTheNextKeyFrameWhichIs) {
    ManualEventLoop loop;
    TVideoCache cache(loop);
    struct Shown {
        std::int32_t frame;  // -1: no picture
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Shown> shown;
    cache.setOutput([&](std::span<const std::uint8_t> picture) {
        if (picture.empty()) {
            shown.push_back({-1, {}});
            return;
        }
        shown.push_back({readVideoFrameHeader(picture)->frameNumber,
                         {picture.begin() + video_header::kBytes, picture.end()}});
    });
    cache.start();

    test::PatternStream stream(1);
    std::vector<test::CompressedFrame> sent;
    std::vector<std::int32_t> keys;
    // The sender's clock has nothing to do with the loop's time. It moves 100 ms a frame while
    // frames arrive 125 ms apart, so the reserve shrinks by 25 ms each time, from about 1000 ms at
    // frame 0 to about 25 ms at frame 39, which is still in time.
    std::uint32_t clock = 70000;
    constexpr int kFrames = 40;
    constexpr int kLostIn = 3;
    for (int i = 0; i < kFrames; ++i) {
        loop.advance(125);
        sent.push_back(stream.next(loop.tick()));
        if (sent.back().key) keys.push_back(i);
        auto fragments = test::cutFragments(sent.back(), clock);
        clock += 100;
        // Without its first fragment frame 3 can never be completed.
        if (i == kLostIn) fragments.erase(fragments.begin());
        // The swapped pair arrives out of order, and the cache has to sort it by timestamp.
        if (fragments.size() >= 2) std::swap(fragments[0], fragments[1]);
        for (const auto& f : fragments) EXPECT_GE(cache.add(f), 0);
        // The repeat comes straight after the original, which is still held, so it must be refused
        // as a duplicate.
        if (i % 5 == 0 && !fragments.empty()) {
            EXPECT_EQ(cache.add(fragments.back()), -1);
        }
    }
    loop.advance(2000);
    ASSERT_GE(keys.size(), 2U);
    ASSERT_EQ(keys[0], 0);
    const std::int32_t nextKey = keys[1];
    ASSERT_GT(nextKey, kLostIn + 1) << "a key frame every 2 s at 8 frames a second";

    std::vector<std::int32_t> pictures;
    bool nothingAfterTheLoss = false;
    for (const auto& s : shown) {
        if (s.frame < 0) {
            // Looks for an empty output while frame 2 is still the last picture shown, which is
            // the gap that the lost fragment opens.
            nothingAfterTheLoss =
                nothingAfterTheLoss || (!pictures.empty() && pictures.back() == kLostIn - 1);
            continue;
        }
        pictures.push_back(s.frame);
        const auto& source = sent[static_cast<std::size_t>(s.frame)].source;
        EXPECT_GT(test::psnr(source, s.pixels), 30.0) << s.frame;
        const auto corner = test::pixelAt(s.pixels, 176, 144, 1, 1);
        EXPECT_GT(corner.r + corner.g + corner.b, 3 * 220) << s.frame;
    }
    std::vector<std::int32_t> expected;
    // With the next key frame at 16 this gives 0 to 2 and 16 to 39. Frames 4 to 15 arrive whole
    // but build on the lost one, so they must not appear.
    for (std::int32_t f = 0; f < kFrames; ++f)
        if (f < kLostIn || f >= nextKey) expected.push_back(f);
    EXPECT_EQ(pictures, expected);
    EXPECT_TRUE(nothingAfterTheLoss) << "the frames between say: no picture";
}

TEST(TVideoCache, ThePreviewPathShowsFromTheFirstKeyFrameOn) {
    ManualEventLoop loop;
    TVideoCache cache(loop);
    std::vector<std::int32_t> shown;
    cache.setOutput([&](std::span<const std::uint8_t> picture) {
        if (!picture.empty()) shown.push_back(readVideoFrameHeader(picture)->frameNumber);
    });
    cache.start();
    test::PatternStream stream(1);
    std::vector<test::CompressedFrame> frames;
    // The stream is stamped 125 ms a frame, so the second key frame, 2 s in, is number 16.
    for (int i = 0; i < 20; ++i) frames.push_back(stream.next(static_cast<Tick>(125 * i)));
    // Joining late: frames 1.. until the key frame at 16 show nothing; then all do.
    for (std::size_t i = 1; i < frames.size(); ++i) cache.decodeNow(frames[i].bytes);
    // The loop was never advanced, so decodeNow must call the output before it returns.
    EXPECT_EQ(shown, (std::vector<std::int32_t>{16, 17, 18, 19}));
}

}  // namespace
}  // namespace kiv
