/*
 * Feeds packets to TkivAudioRecv and checks what reaches the playout stream, at which tick, and
 * how the counters account for the rest. PacketMaker encodes a tone and wraps it with a number and
 * a stamp; packetIn() refuses the packet or caches it, and once its due tick comes the chunk is
 * decoded and pushed to the RecordingSource. Time moves only when a test advances the loop, so
 * delays can be checked to the tick. A packet is due at the first packet's arrival, plus the stamp
 * difference between the two, plus the current delay.
 */
#include "audio/TkivAudioRecv.h"

#include <gtest/gtest.h>

#include "audio/AudioLevel.h"
#include "audio/RoomCodec.h"
#include "audio/TAudioCache.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/audio/AudioFakes.h"

namespace kiv {
namespace {

using testing::Chunk;
using testing::RecordingSource;
using testing::toneChunk;

// Audio packets as a sender makes them, each chunk a tone of its own loudness.
struct PacketMaker {
    // All packets of one maker share an encoder that carries state between chunks, so tests make
    // them in sending order even when they deliver them in another.
    MediaRecord packet(std::int32_t number, std::int32_t stamp, int peak = 8000) {
        const Chunk chunk = toneChunk(peak);
        return buildAudioPacket(number, stamp, encoder.encode(chunk));
    }
    RoomEncoder encoder;
};

// A receiver on virtual time playing into a recording stream.
struct RecvRig {
    explicit RecvRig(bool local = false)
        : source(std::make_shared<RecordingSource>()), recv(loop, [this] { return source; }) {
        recv.OnVolumeChange = [this](TkivAudioRecv&, int level) { levels.push_back(level); };
        recv.start(9, "nine", 8000, 0x0100007F, local);
    }
    std::vector<int> pushedPeaks() const {
        std::vector<int> peaks;
        for (const auto& pcm : source->pushes) peaks.push_back(audioPeak(pcm));
        return peaks;
    }
    // The loop and the source are declared before recv because members are built in this order and
    // recv is constructed with both in reach.
    ManualEventLoop loop;
    std::shared_ptr<RecordingSource> source;
    TkivAudioRecv recv;
    PacketMaker maker;
    std::vector<int> levels;
};

TEST(TkivAudioRecv, PacketsArrivingThreeOneTwoPlayOneTwoThree) {
    RecvRig rig;
    // Louder with each stamp, so the play order shows in the decoded sound.
    const auto p1 = rig.maker.packet(0, 1000, 2000);
    const auto p2 = rig.maker.packet(1, 1100, 8000);
    const auto p3 = rig.maker.packet(2, 1200, 24000);
    // The first arrival sets the base: stamp 1200 at tick 0 is due at 1000, so stamps 1000 and
    // 1100, which arrive after it, are due at 800 and 900 and still play first.
    rig.recv.packetIn(p3);
    rig.recv.packetIn(p1);
    rig.recv.packetIn(p2);
    rig.loop.advance(2000);
    const auto peaks = rig.pushedPeaks();
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_LT(peaks[0], peaks[1]);
    EXPECT_LT(peaks[1], peaks[2]);
    EXPECT_EQ(rig.recv.counters().played, 3u);
}

TEST(TkivAudioRecv, TheFirstPacketPlaysOneSecondAfterItArrived) {
    RecvRig rig;
    rig.loop.advance(40);
    rig.recv.packetIn(rig.maker.packet(0, 777));
    // The packet came at tick 40 and is due at 1040. This stops at 1030, one cache tick early.
    rig.loop.advance(TkivAudioRecv::kDefaultCacheMs - 10);
    EXPECT_TRUE(rig.source->pushes.empty());
    EXPECT_FALSE(rig.recv.hasAudioData());
    rig.loop.advance(10);
    ASSERT_EQ(rig.source->pushes.size(), 1u);
    EXPECT_EQ(rig.source->pushes[0].size(), room_codec::kChunkSamples);
    EXPECT_TRUE(rig.recv.hasAudioData());
}

TEST(TkivAudioRecv, MalformedAndDuplicatePacketsAreRefused) {
    RecvRig rig;
    const auto good = rig.maker.packet(0, 500);
    auto longer = good;
    longer.push_back(0);  // 16 + n + 1
    // Fifteen bytes is one short of the 16-byte packet header, and the longer packet has one byte
    // more than its header and chunk account for.
    const MediaRecord fifteen(good.begin(), good.begin() + 15);
    for (const auto& bad : {fifteen, longer, MediaRecord{}}) rig.recv.packetIn(bad);
    EXPECT_EQ(rig.recv.counters().refused, 3u);
    EXPECT_EQ(rig.recv.counters().accepted, 0u);
    rig.recv.packetIn(good);
    // The number and the sound differ, yet the packet is refused: the stamp alone decides what is
    // a duplicate.
    rig.recv.packetIn(rig.maker.packet(1, 500));  // another chunk with the same stamp
    EXPECT_EQ(rig.recv.counters().accepted, 1u);
    EXPECT_EQ(rig.recv.counters().refused, 4u);
    rig.loop.advance(2000);
    EXPECT_EQ(rig.source->pushes.size(), 1u);
}

TEST(TkivAudioRecv, AMutedReceiverTakesNothingDrainsSilentlyAndResumesOnTheOldBase) {
    RecvRig rig;
    rig.recv.packetIn(rig.maker.packet(0, 10000));  // the base, at tick 0
    rig.recv.packetIn(rig.maker.packet(1, 10100));
    rig.recv.mute();
    EXPECT_FALSE(rig.recv.active());
    rig.recv.packetIn(rig.maker.packet(2, 10200));
    EXPECT_EQ(rig.recv.counters().refused, 1u);
    rig.loop.advance(1500);
    EXPECT_TRUE(rig.source->pushes.empty());  // the cached two went by in silence

    rig.recv.unmute();
    // The old base pairs stamp 10000 with tick 0. A new base taken at this arrival, tick 1500,
    // would play the chunk at 2500, so silence up to 2990 and a push at 3000 show that muting kept
    // the old one.
    rig.recv.packetIn(rig.maker.packet(3, 12000));  // due at 2000 + 1000 on the old base
    rig.loop.advance(1490);
    EXPECT_TRUE(rig.source->pushes.empty());
    rig.loop.advance(10);
    EXPECT_EQ(rig.source->pushes.size(), 1u);
}

TEST(TkivAudioRecv, LevelsFollowWhatPlaysButTheLocalPanelReportsOnlyWhatItIsTold) {
    for (const bool local : {false, true}) {
        RecvRig rig(local);
        rig.loop.advance(500);
        EXPECT_TRUE(rig.levels.empty());  // nothing played yet
        rig.recv.packetIn(rig.maker.packet(0, 100, 30000));
        rig.loop.advance(1500);
        ASSERT_TRUE(rig.recv.hasAudioData());
        if (local) {
            EXPECT_TRUE(rig.levels.empty());
        } else {
            // The bound sits well below the tone's peak of 30000, because lossy coding changes the
            // exact peak.
            ASSERT_FALSE(rig.levels.empty());
            // A loud tone: the peak of the decoded window's start, scaled as the sender does.
            EXPECT_GT(rig.levels.back(), audioLevel(10000));
        }
        const std::size_t before = rig.levels.size();
        rig.recv.reportLevel(42);
        ASSERT_EQ(rig.levels.size(), before + 1);
        EXPECT_EQ(rig.levels.back(), 42);
    }
}

TEST(TkivAudioRecv, AChunkThatDoesNotDecodeIsDroppedAndTheNextOnePlays) {
    RecvRig rig;
    const std::vector<std::uint8_t> garbage(402, 0xFF);
    // The packet around the garbage is well formed, so it is the chunk inside that fails, and it
    // counts as undecodable instead of refused.
    rig.recv.packetIn(buildAudioPacket(0, 100, garbage));
    rig.recv.packetIn(rig.maker.packet(1, 200));
    rig.loop.advance(2000);
    EXPECT_EQ(rig.recv.counters().undecodable, 1u);
    EXPECT_EQ(rig.recv.counters().played, 1u);
    EXPECT_EQ(rig.source->pushes.size(), 1u);
}

TEST(TkivAudioRecv, AReceiverWithoutAStreamIsSilentWhileTheOthersPlay) {
    ManualEventLoop loop;
    auto heard = std::make_shared<RecordingSource>();
    // A factory that throws must not make start() throw: the receiver goes on without a source,
    // takes packets and plays none. Both receivers share the loop, so the broken one could also
    // disturb the other's timing.
    TkivAudioRecv broken(
        loop, []() -> std::shared_ptr<PlayoutSource> { throw std::runtime_error("no stream"); });
    TkivAudioRecv fine(loop, [&] { return heard; });
    broken.start(1, "one", 8000, 0x0100007F, false);
    fine.start(2, "two", 8000, 0x0100007F, false);
    PacketMaker maker;
    for (int i = 0; i < 3; ++i) {
        const auto packet = maker.packet(i, 100 * i);
        broken.packetIn(packet);
        fine.packetIn(packet);
    }
    loop.advance(2000);
    EXPECT_EQ(broken.source(), nullptr);
    EXPECT_EQ(broken.counters().played, 0u);
    EXPECT_FALSE(broken.hasAudioData());
    EXPECT_EQ(heard->pushes.size(), 3u);
}

TEST(TkivAudioRecv, AChunkOlderThanOneAlreadyPlayedIsDroppedAsLate) {
    RecvRig rig;
    rig.recv.packetIn(rig.maker.packet(1, 1100));
    rig.loop.advance(1000);
    ASSERT_EQ(rig.source->pushes.size(), 1u);
    // On the base this chunk was due at 900 and arrives at 1000. The cache alone plays packets up
    // to ten seconds late, so it is the chunk already played after it in stamp order that rules it
    // out.
    rig.recv.packetIn(rig.maker.packet(0, 1000));  // its successor has played
    rig.loop.advance(100);
    EXPECT_EQ(rig.source->pushes.size(), 1u);
    EXPECT_EQ(rig.recv.counters().late, 1u);
}

TEST(TkivAudioRecv, MaxCacheTickSetsTheDelayAtOnceAndEachStartGoesBackToOneSecond) {
    RecvRig rig;
    rig.recv.setMaxCacheTick(200);
    rig.recv.packetIn(rig.maker.packet(0, 50));
    rig.loop.advance(200);
    EXPECT_EQ(rig.source->pushes.size(), 1u);

    rig.recv.stop();
    EXPECT_FALSE(rig.recv.hasAudioData());
    rig.recv.packetIn(rig.maker.packet(1, 150));  // stopped: refused
    rig.recv.start(9, "nine", 8000, 0x0100007F, false);
    EXPECT_EQ(rig.recv.maxCacheTick(), TkivAudioRecv::kDefaultCacheMs);
    // stop() and start() clear the base, so stamp 250 arriving at tick 200 is due at 1200. Both
    // streams push into the same source, hence two pushes in total; a third would mean the packet
    // sent while stopped had been kept.
    rig.recv.packetIn(rig.maker.packet(2, 250));
    rig.loop.advance(TkivAudioRecv::kDefaultCacheMs);
    EXPECT_EQ(rig.source->pushes.size(), 2u);
}

TEST(TkivAudioRecv, TheLowLatencyDelayAsksTheMixerForASmallerReserve) {
    RecvRig rig;
    const std::size_t lowLatency = AdaptiveDelay::kReserveMs * 16;  // 16 samples a millisecond
    ASSERT_LT(lowLatency, PlayoutMixer::kReserveSamples);
    EXPECT_EQ(rig.source->reserve, PlayoutMixer::kReserveSamples);
    rig.recv.setLowLatency(true);
    EXPECT_EQ(rig.source->reserve, lowLatency);
    // A new stream of the same receiver keeps the mode's reserve.
    rig.source->reserve = PlayoutMixer::kReserveSamples;
    rig.recv.start(9, "nine", 8000, 0x0100007F, false);
    EXPECT_EQ(rig.source->reserve, lowLatency);
    rig.recv.setLowLatency(false);
    EXPECT_EQ(rig.source->reserve, PlayoutMixer::kReserveSamples);
}

TEST(TkivAudioRecv, LowLatencyShrinksTheDelayAChunkAtATimeDownToMarginAndSlack) {
    RecvRig rig;
    // The push times are compared with the stamps further down, so the source must read the same
    // virtual clock as the receiver.
    rig.source->loop = &rig.loop;
    rig.recv.setLowLatency(true);
    // A chunk every 100 ms, each arriving on its stamp's schedule (stamp = arrival tick).
    std::vector<std::int32_t> delays;
    std::vector<std::int32_t> stamps;
    for (int i = 0; i < 60; ++i) {
        stamps.push_back(100 * i);
        rig.recv.packetIn(rig.maker.packet(i, stamps.back()));
        for (int tick = 0; tick < 10; ++tick) {
            rig.loop.advance(TAudioCache::kTickMs);
            // Only changes are stored, which lets the loop below require each entry to be smaller
            // than the one before.
            if (delays.empty() || delays.back() != rig.recv.maxCacheTick())
                delays.push_back(rig.recv.maxCacheTick());
        }
    }
    ASSERT_GT(delays.size(), 1u);
    EXPECT_EQ(delays.front(), TkivAudioRecv::kDefaultCacheMs);
    for (std::size_t i = 1; i < delays.size(); ++i) {
        EXPECT_LT(delays[i], delays[i - 1]);
        EXPECT_LE(delays[i - 1] - delays[i], AdaptiveDelay::kMaxStepMs);
    }
    EXPECT_EQ(delays.back(), AdaptiveDelay::kMarginMs);
    EXPECT_EQ(rig.recv.counters().late, 0u);

    // A device that plays in real time hears each push after what is queued before it.
    const auto& pushes = rig.source->pushes;
    const auto& at = rig.source->pushedAt;
    ASSERT_EQ(pushes.size(), at.size());
    constexpr std::size_t kPerMs = room_codec::kSampleRate / 1000;
    // Models the device queue: a push starts when it arrives or when the earlier sound ends,
    // whichever is later. A 1600-sample push at tick 500 with the device busy until 530 is heard
    // at 530 and keeps it busy until 630.
    std::int64_t freeAt = 0;  // when the device has played all it was given
    std::vector<std::int64_t> heard;
    for (std::size_t k = 0; k < pushes.size(); ++k) {
        heard.push_back(std::max<std::int64_t>(at[k], freeAt));
        freeAt = heard.back() + static_cast<std::int64_t>(pushes[k].size() / kPerMs);
    }
    // Once settled, whole chunks play, each heard its margin and the slack (give or take the
    // cache's tick) after it was stamped.
    const std::size_t settled = 20;
    ASSERT_GT(pushes.size(), settled);
    for (std::size_t k = pushes.size() - settled; k < pushes.size(); ++k) {
        EXPECT_EQ(pushes[k].size(), room_codec::kChunkSamples) << k;
        // Pushes and stamps are paired from the end, so the counts need not match at the start.
        // The last push belongs to stamps[59] = 5900 and the twentieth from the end to stamps[40]
        // = 4000, which relies on the last packet having played before the loop stopped.
        const std::int64_t stamp = stamps[stamps.size() - (pushes.size() - k)];
        const std::int64_t late = heard[k] - stamp;
        EXPECT_GE(late, AdaptiveDelay::kMarginMs) << k;
        EXPECT_LE(late, AdaptiveDelay::kMarginMs + AdaptiveDelay::kSlackMs +
                            static_cast<std::int64_t>(TAudioCache::kTickMs))
            << k;
    }
}

}  // namespace
}  // namespace kiv
