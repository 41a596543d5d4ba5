#include "audio/PlayoutMixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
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
            sources.back()->push(std::vector<std::int16_t>(320, stream.sample));
        }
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
    for (std::size_t round = 0; played.size() < sound.size(); ++round) {
        while (pushed < sound.size() && pushed - played.size() <= 2 * 1600) {
            source->push(std::span(sound).subspan(pushed, 1600));
            pushed += 1600;
        }
        const std::size_t want =
            std::min(blocks[round % std::size(blocks)], sound.size() - played.size());
        const auto out = mixed(mixer, want);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(played, sound);
    EXPECT_EQ(source->underruns(), 0u);
    EXPECT_EQ(source->overflows(), 0u);
}

TEST(PlayoutMixer, AShortStreamGivesWhatItHasAndCountsOneUnderrunPerGap) {
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    // Nothing pushed yet: a stream that has not begun is no gap.
    EXPECT_EQ(mixed(mixer, 320), std::vector<std::int16_t>(320, 0));
    EXPECT_EQ(source->underruns(), 0u);

    source->push(ramp(480));
    EXPECT_EQ(mixed(mixer, 320), ramp(320));
    auto out = mixed(mixer, 320);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 160), ramp(160, 321));
    EXPECT_EQ(std::vector(out.begin() + 160, out.end()), std::vector<std::int16_t>(160, 0));
    EXPECT_EQ(source->underruns(), 1u);
    // Still dry: the same gap.
    mixed(mixer, 320);
    EXPECT_EQ(source->underruns(), 1u);

    source->push(ramp(640));
    EXPECT_EQ(mixed(mixer, 320), ramp(320));
    EXPECT_EQ(mixed(mixer, 320), ramp(320, 321));
    EXPECT_EQ(source->underruns(), 1u);
    mixed(mixer, 320);
    EXPECT_EQ(source->underruns(), 2u);
    EXPECT_EQ(source->overflows(), 0u);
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
    EXPECT_EQ(mixed(mixer, 1600), ramp(1600));
}

TEST(PlayoutMixer, AStreamLeavesTheMixWhenItsLastReferenceGoes) {
    PlayoutMixer mixer;
    auto stays = mixer.addSource();
    auto leaves = mixer.addSource();
    stays->push(std::vector<std::int16_t>(640, 100));
    leaves->push(std::vector<std::int16_t>(640, 7));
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
