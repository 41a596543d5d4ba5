#include "audio/PlayoutMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace kiv {
namespace {

std::vector<std::int16_t> mixed(PlayoutMixer& mixer, std::size_t samples) {
    std::vector<std::int16_t> out(samples, 1234);  // the mixer must overwrite, not add
    mixer.mix(out);
    return out;
}

// Room PCM that counts up from `first` and wraps before zero, so that a gap of silence shows.
std::vector<std::int16_t> ramp(std::size_t samples, int first = 1) {
    std::vector<std::int16_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<std::int16_t>((first - 1 + int(i)) % 32000 + 1);
    return pcm;
}

constexpr std::size_t kReserve = PlayoutMixer::kReserveSamples;
const std::vector<std::int16_t> kSilentBlock(320, 0);

// Pulls the silence a stream that has just begun plays before its first samples.
void playLead(PlayoutMixer& mixer) {
    EXPECT_EQ(mixed(mixer, kReserve), std::vector<std::int16_t>(kReserve, 0));
}

struct Stream {
    std::int16_t sample;
    int volume;
};

struct SumCase {
    const char* name;
    std::vector<Stream> streams;
    std::int16_t expected;
};

TEST(PlayoutMixer, SumsStreamsAtTheirVolumesAndSaturates) {
    const std::vector<SumCase> cases = {
        {"one stream as it came",
         {
             {1000, 100},
         },
         1000},
        {"negative as it came", {{-1001, 100}}, -1001},
        {"silenced", {{1000, 0}}, 0},
        {"doubled", {{1000, 200}}, 2000},
        {"negative doubled", {{-12345, 200}}, -24690},
        {"halved", {{1000, 50}}, 500},
        {"doubled into saturation", {{20000, 200}}, 32767},
        {"above 200 counts as 200", {{1000, 350}}, 2000},
        {"below 0 counts as 0", {{1000, -20}}, 0},
        {"two streams add", {{1000, 100}, {-300, 100}}, 700},
        {"sum saturates high", {{20000, 100}, {20000, 100}}, 32767},
        {"sum saturates low", {{-20000, 100}, {-20000, 100}}, -32768},
        {"full scale low doubled", {{-32768, 200}, {0, 100}}, -32768},
        {"a loud stream silenced leaves the rest", {{30000, 0}, {-5, 100}, {7, 100}}, 2},
        {"fifteen streams", std::vector<Stream>(15, Stream{2000, 100}), 30000},
        {"sixteen streams saturate", std::vector<Stream>(16, Stream{2100, 100}), 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayoutMixer mixer;
        std::vector<std::shared_ptr<PlayoutSource>> sources;
        for (const Stream& stream : c.streams) {
            sources.push_back(mixer.addSource());
            sources.back()->setVolume(stream.volume);
            sources.back()->push(std::vector<std::int16_t>(kReserve + 320, stream.sample));
        }
        playLead(mixer);
        const auto out = mixed(mixer, 320);
        EXPECT_EQ(out.front(), c.expected);
        EXPECT_EQ(out.back(), c.expected);
    }
}

TEST(PlayoutMixer, WithoutSourcesPlaysSilence) {
    PlayoutMixer mixer;
    EXPECT_EQ(mixed(mixer, 700), std::vector<std::int16_t>(700, 0));
}

TEST(PlayoutMixer, BlocksOfAnySizeGiveTheStreamInOrder) {
    // Chunks in, blocks of other sizes out (some larger than the mixer's own piece), across the
    // ring's wrap many times over.
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    const auto sound = ramp(40 * 1600);
    std::vector<std::int16_t> played;
    const std::size_t blocks[] = {320, 441, 1000, 17, 1600, 2048};
    std::size_t pushed = 0;
    const std::size_t total = kReserve + sound.size();
    for (std::size_t round = 0; played.size() < total; ++round) {
        while (pushed < sound.size() && pushed + kReserve - played.size() <= 2 * 1600) {
            source->push(std::span(sound).subspan(pushed, 1600));
            pushed += 1600;
        }
        const std::size_t want = std::min(blocks[round % std::size(blocks)], total - played.size());
        const auto out = mixed(mixer, want);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(std::vector(played.begin(), played.begin() + kReserve),
              std::vector<std::int16_t>(kReserve, 0));
    EXPECT_EQ(std::vector(played.begin() + kReserve, played.end()), sound);
    EXPECT_EQ(source->underruns(), 0u);
    EXPECT_EQ(source->overflows(), 0u);
}

TEST(PlayoutMixer, AShortStreamGivesWhatItHasAndCountsOneUnderrunPerGap) {
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    // Nothing pushed yet: a stream that has not begun is no gap.
    EXPECT_EQ(mixed(mixer, 320), kSilentBlock);
    EXPECT_EQ(source->underruns(), 0u);

    // Waiting for the reserve after the start is no gap either.
    source->push(ramp(kReserve + 160));
    playLead(mixer);
    EXPECT_EQ(source->underruns(), 0u);
    for (std::size_t block = 0; block < kReserve / 320; ++block)
        EXPECT_EQ(mixed(mixer, 320), ramp(320, 1 + int(block) * 320));
    auto out = mixed(mixer, 320);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 160), ramp(160, 1 + int(kReserve)));
    EXPECT_EQ(std::vector(out.begin() + 160, out.end()), std::vector<std::int16_t>(160, 0));
    EXPECT_EQ(source->underruns(), 1u);
    // Still dry: the same gap.
    mixed(mixer, 320);
    EXPECT_EQ(source->underruns(), 1u);

    source->push(ramp(1600));
    playLead(mixer);
    EXPECT_EQ(source->underruns(), 1u);
    for (int block = 0; block < 5; ++block)
        EXPECT_EQ(mixed(mixer, 320), ramp(320, 1 + block * 320));
    EXPECT_EQ(source->underruns(), 1u);
    mixed(mixer, 320);
    EXPECT_EQ(source->underruns(), 2u);
    EXPECT_EQ(source->overflows(), 0u);
}

TEST(PlayoutMixer, AStreamThatRanDryResumesOnlyWithItsReserve) {
    // What comes back after a gap in pieces smaller than a block is not played as crackle, a
    // few samples between silences: the stream stays silent until the reserve is there, and
    // then plays it through without a break.
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    source->push(ramp(kReserve + 320));
    playLead(mixer);
    for (std::size_t block = 0; block < kReserve / 320 + 1; ++block)
        EXPECT_EQ(mixed(mixer, 320), ramp(320, 1 + int(block) * 320));
    EXPECT_EQ(mixed(mixer, 320), kSilentBlock);
    ASSERT_EQ(source->underruns(), 1u);

    const std::size_t piece = 80;
    std::size_t pushed = 0;
    for (; pushed < kReserve - piece; pushed += piece) {
        source->push(ramp(piece, 1 + int(pushed)));
        EXPECT_EQ(mixed(mixer, 320), kSilentBlock) << "after " << pushed + piece << " samples";
    }
    for (; pushed < kReserve + 2 * 320; pushed += piece) source->push(ramp(piece, 1 + int(pushed)));
    EXPECT_EQ(mixed(mixer, 320), ramp(320));
    EXPECT_EQ(mixed(mixer, 320), ramp(320, 321));
    EXPECT_EQ(source->underruns(), 1u);
}

TEST(PlayoutMixer, AStreamDueJustInTimeSurvivesALateChunk) {
    // The caches hand over 100 ms chunks just when they are due; the device pulls 20 ms blocks.
    // A stream that began right before a pull has nothing left when its next chunk is due, so
    // a chunk released a few milliseconds late would leave it dry; once primed it holds the
    // reserve, and the late chunk comes in time. Each step is one millisecond of the device's
    // clock: a pull every 20, a chunk every 100, due 1 ms before a pull.
    struct Case {
        const char* name;
        int lateMs;  // how late one chunk of the middle is handed over
        std::uint64_t underruns;
    };
    const int reserveMs = int(kReserve / 16);
    const Case cases[] = {
        {"every chunk on time", 0, 0},
        {"one chunk 8 ms late", 8, 0},
        {"one chunk late by a block and a tick", 30, 0},
        {"one chunk later than the reserve", reserveMs + 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayoutMixer mixer;
        auto source = mixer.addSource();
        const auto sound = ramp(30 * 1600);
        std::vector<std::int16_t> played;
        std::size_t pushed = 0;
        // Stops while chunks still come: the end of the stream is no gap under test.
        for (int ms = 0; ms < 25 * 100; ++ms) {
            const int chunk = int(pushed / 1600);
            const int due = 19 + chunk * 100 + (chunk == 10 ? c.lateMs : 0);
            if (pushed < sound.size() && ms == due) {
                source->push(std::span(sound).subspan(pushed, 1600));
                pushed += 1600;
            }
            if (ms % 20 == 0) {
                const auto out = mixed(mixer, 320);
                played.insert(played.end(), out.begin(), out.end());
            }
        }
        EXPECT_EQ(source->underruns(), c.underruns);
        if (c.underruns == 0) {
            // The stream without a break, after the reserve's silence and what was pulled
            // before it began.
            const auto start =
                std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
            const std::vector<std::int16_t> heard(start, played.end());
            ASSERT_GE(heard.size(), 20u * 1600);
            EXPECT_EQ(heard,
                      std::vector(sound.begin(), sound.begin() + std::ptrdiff_t(heard.size())));
        }
    }
}

TEST(PlayoutMixer, TheReserveCostsNoMoreThanItself) {
    // A stream's first sample is heard one reserve after the first pull that finds it, however
    // the device's blocks fall; a source may ask for a reserve of its own, none included.
    struct Case {
        std::size_t block;
        std::optional<std::size_t> reserve;  // the mixer's own when not set
    };
    const Case cases[] = {
        {320, {}}, {256, {}}, {441, {}}, {1024, {}}, {320, 320}, {441, 320}, {320, 0}, {1024, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "block " << c.block << " reserve " << c.reserve.value_or(kReserve));
        PlayoutMixer mixer;
        auto source = mixer.addSource();
        if (c.reserve) source->setReserve(*c.reserve);
        const std::size_t lead = c.reserve.value_or(kReserve);
        mixed(mixer, c.block);
        source->push(ramp(3200));
        std::vector<std::int16_t> played;
        while (played.size() < lead + 1600) {
            const auto out = mixed(mixer, c.block);
            played.insert(played.end(), out.begin(), out.end());
        }
        EXPECT_EQ(std::vector(played.begin(), played.begin() + std::ptrdiff_t(lead)),
                  std::vector<std::int16_t>(lead, 0));
        EXPECT_EQ(std::vector(played.begin() + std::ptrdiff_t(lead),
                              played.begin() + std::ptrdiff_t(lead + 1600)),
                  ramp(1600));
        EXPECT_EQ(source->underruns(), 0u);
    }
}

TEST(PlayoutMixer, WhatDoesNotFitIsDroppedAndCountedAndTheOldestPlays) {
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    const auto sound = ramp(20 * 1600);
    std::size_t pushed = 0;
    // The buffer holds a few chunks; it must overflow well before 20 of them.
    while (source->overflows() == 0 && pushed < sound.size()) {
        source->push(std::span(sound).subspan(pushed, 1600));
        pushed += 1600;
    }
    ASSERT_EQ(source->overflows(), 1u);
    EXPECT_GE(pushed, 3u * 1600);
    source->push(std::span(sound).subspan(pushed, 1600));
    EXPECT_EQ(source->overflows(), 2u);

    // What was kept comes out first, in order, with no sample of the dropped pushes.
    playLead(mixer);
    std::vector<std::int16_t> played;
    while (source->underruns() == 0) {
        const auto out = mixed(mixer, 320);
        played.insert(played.end(), out.begin(), out.end());
    }
    while (!played.empty() && played.back() == 0) played.pop_back();
    ASSERT_GT(played.size(), 2u * 1600);
    ASSERT_LT(played.size(), pushed);
    EXPECT_EQ(played, std::vector(sound.begin(), sound.begin() + std::ptrdiff_t(played.size())));

    // Drained, it takes a whole chunk again.
    source->push(ramp(1600));
    EXPECT_EQ(source->overflows(), 2u);
    playLead(mixer);
    EXPECT_EQ(mixed(mixer, 1600), ramp(1600));
}

TEST(PlayoutMixer, AStreamLeavesTheMixWhenItsLastReferenceGoes) {
    PlayoutMixer mixer;
    auto stays = mixer.addSource();
    auto leaves = mixer.addSource();
    stays->push(std::vector<std::int16_t>(kReserve + 640, 100));
    leaves->push(std::vector<std::int16_t>(kReserve + 640, 7));
    playLead(mixer);
    EXPECT_EQ(mixed(mixer, 320), std::vector<std::int16_t>(320, 107));
    leaves.reset();
    EXPECT_EQ(mixed(mixer, 320), std::vector<std::int16_t>(320, 100));
}

TEST(PlayoutMixer, ASourceOutlivesItsMixer) {
    std::shared_ptr<PlayoutSource> source;
    {
        PlayoutMixer mixer;
        source = mixer.addSource();
    }
    source->push(ramp(320));
    source->setVolume(50);
    EXPECT_EQ(source->overflows(), 0u);
}

TEST(PlayoutMixer, OneThreadPushesWhileAnotherMixes) {
    // The device's thread mixes while the loop thread pushes and streams come and go; every
    // sample of the steady stream arrives once, in order.
    PlayoutMixer mixer;
    auto steady = mixer.addSource();
    const auto sound = ramp(200 * 1600);
    std::atomic<std::size_t> consumed{0};
    std::atomic<bool> done{false};
    std::vector<std::int16_t> played;
    std::thread device([&] {
        std::vector<std::int16_t> block(320);
        while (!done.load()) {
            mixer.mix(block);
            for (const std::int16_t s : block)
                if (s != 0) played.push_back(s);
            consumed.store(played.size());
            std::this_thread::yield();
        }
    });
    for (std::size_t pushed = 0; pushed < sound.size(); pushed += 1600) {
        while (pushed - consumed.load() > 3 * 1600) std::this_thread::yield();
        steady->push(std::span(sound).subspan(pushed, 1600));
        // A silent stream joins and leaves the mix on the way.
        auto passing = mixer.addSource();
        passing->push(std::vector<std::int16_t>(320, 0));
    }
    while (consumed.load() < sound.size()) std::this_thread::yield();
    done.store(true);
    device.join();
    EXPECT_EQ(played, sound);
    EXPECT_EQ(steady->overflows(), 0u);
}

}  // namespace
}  // namespace kiv
