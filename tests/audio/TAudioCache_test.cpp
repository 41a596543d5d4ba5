#include "audio/TAudioCache.h"

#include <gtest/gtest.h>

#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

// A cache on virtual time whose output records each packet's first byte and the tick it played.
struct CacheRig {
    explicit CacheRig(Tick startTick = 0) : loop(startTick), cache(loop) {
        cache.setOutput([this](std::span<const std::uint8_t> packet) {
            played.push_back(packet.front());
            playedAt.push_back(loop.tick() - loop0);
        });
        cache.start();
    }
    int add(std::int32_t timestamp, std::uint8_t tag) {
        const std::uint8_t packet[] = {tag, 0xEE};
        return cache.add(timestamp, packet);
    }
    ManualEventLoop loop;
    Tick loop0 = loop.tick();
    TAudioCache cache;
    std::vector<std::uint8_t> played;
    std::vector<Tick> playedAt;  // ticks since the rig started
};

TEST(TAudioCache, OutOfOrderArrivalsPlayInTimestampOrderAtTheirSenderSpacing) {
    // Also across the wrap of both the local tick and the sender's clock.
    for (const Tick start : {Tick{0}, Tick{0xFFFFFF00}}) {
        for (const std::int32_t base : {5000, INT32_MAX - 150}) {
            CacheRig rig(start);
            rig.loop.advance(100);
            EXPECT_EQ(rig.add(static_cast<std::int32_t>(static_cast<Tick>(base) + 200), 3), 0);
            EXPECT_EQ(rig.add(base, 1), 0);
            EXPECT_EQ(rig.add(static_cast<std::int32_t>(static_cast<Tick>(base) + 100), 2), 1);
            rig.loop.advance(2000);
            // The base is the first arrival (stamp base + 200 at tick 100): it plays at 1100,
            // the earlier stamps 200 and 100 ms before it.
            EXPECT_EQ(rig.played, (std::vector<std::uint8_t>{1, 2, 3})) << start << " " << base;
            EXPECT_EQ(rig.playedAt, (std::vector<Tick>{900, 1000, 1100})) << start << " " << base;
        }
    }
}

TEST(TAudioCache, FirstPacketPlaysOneSecondAfterItArrivedAndTheNextOnItsStamp) {
    CacheRig rig;
    rig.loop.advance(250);
    rig.add(70000, 1);
    rig.loop.advance(999);
    EXPECT_TRUE(rig.played.empty());
    rig.loop.advance(1);
    EXPECT_EQ(rig.playedAt, (std::vector<Tick>{1250}));
    rig.loop.advance(20);
    rig.add(70100, 2);  // arrives 80 ms before it is due
    rig.loop.advance(100);
    EXPECT_EQ(rig.playedAt, (std::vector<Tick>{1250, 1350}));
}

TEST(TAudioCache, DuplicateTimestampsAreRefusedAndPlayOnce) {
    CacheRig rig;
    EXPECT_EQ(rig.add(100, 1), 0);
    EXPECT_EQ(rig.add(200, 2), 1);
    EXPECT_EQ(rig.add(100, 9), -1);
    EXPECT_EQ(rig.add(200, 9), -1);
    EXPECT_EQ(rig.cache.size(), 2u);
    rig.loop.advance(2000);
    EXPECT_EQ(rig.played, (std::vector<std::uint8_t>{1, 2}));
}

TEST(TAudioCache, LatePacketsPlayAtOnceOnePerTickInStampOrder) {
    CacheRig rig;
    rig.add(1000, 1);
    rig.loop.advance(1500);  // 1 played at 1000; 2 to 4 were due at 1100 to 1300
    rig.add(1300, 4);
    rig.add(1100, 2);
    rig.add(1200, 3);
    rig.loop.advance(30);
    EXPECT_EQ(rig.played, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(rig.playedAt, (std::vector<Tick>{1000, 1510, 1520, 1530}));
}

TEST(TAudioCache, APacketMoreThanTenSecondsLateDropsEverythingAndTheNextSetsANewBase) {
    CacheRig rig;
    rig.add(1000, 1);
    rig.loop.advance(1000);
    ASSERT_EQ(rig.played.size(), 1u);
    // Due at 1100, it arrives at 11110: 10,010 ms late; the one behind it goes too.
    rig.loop.advance(10110);
    rig.add(1100, 2);
    rig.add(1200, 3);
    rig.loop.advance(10);
    EXPECT_EQ(rig.cache.size(), 0u);
    EXPECT_EQ(rig.played.size(), 1u);
    rig.add(1300, 4);  // the new base, at 11120
    rig.loop.advance(999);
    EXPECT_EQ(rig.played.size(), 1u);
    rig.loop.advance(1);
    EXPECT_EQ(rig.played, (std::vector<std::uint8_t>{1, 4}));
    EXPECT_EQ(rig.playedAt.back(), 12120u);
}

TEST(TAudioCache, TenSecondsLateIsTheLastMomentAPacketStillPlays) {
    // The packet is due at 1000; with no output the cache holds it until the output is set.
    struct Case {
        std::uint32_t firstTickWithOutput;
        bool plays;
    };
    for (const auto c : {Case{11000, true}, Case{11010, false}}) {
        CacheRig rig;
        auto output = [&rig](std::span<const std::uint8_t> p) { rig.played.push_back(p[0]); };
        rig.cache.setOutput({});
        rig.add(1000, 1);
        rig.loop.advance(c.firstTickWithOutput - 10);
        rig.cache.setOutput(output);
        rig.loop.advance(10);
        EXPECT_EQ(rig.played.size(), c.plays ? 1u : 0u) << c.firstTickWithOutput;
        EXPECT_EQ(rig.cache.size(), 0u) << c.firstTickWithOutput;
    }
}

TEST(TAudioCache, StoppedCacheRefusesAndForgetsWhatItHeld) {
    CacheRig rig;
    rig.add(100, 1);
    rig.cache.stop();
    EXPECT_EQ(rig.cache.size(), 0u);
    EXPECT_EQ(rig.add(200, 2), -1);
    rig.loop.advance(3000);
    EXPECT_TRUE(rig.played.empty());
    rig.cache.start();  // a new base
    rig.add(900, 3);
    rig.loop.advance(1000);
    EXPECT_EQ(rig.played, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(rig.playedAt.back(), 4000u);
}

TEST(TAudioCache, DelayChangeMovesTheDueTimeOfCachedPackets) {
    CacheRig rig;
    rig.add(100, 1);
    rig.cache.setDelay(200);
    rig.loop.advance(190);
    EXPECT_TRUE(rig.played.empty());
    rig.loop.advance(10);
    EXPECT_EQ(rig.playedAt, (std::vector<Tick>{200}));
}

}  // namespace
}  // namespace kiv
