#include "tools/demosongs/DemoSongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kiv {
namespace {

double rmsOf(const PcmSound& sound) {
    double sum = 0;
    for (const std::int16_t sample : sound.samples) sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(sound.samples.size()));
}

int peakOf(const PcmSound& sound) {
    int peak = 0;
    for (const std::int16_t sample : sound.samples) peak = std::max(peak, std::abs(int{sample}));
    return peak;
}

// The largest step from one sample to the next within the sound.
int largestStep(const PcmSound& sound) {
    int largest = 0;
    for (std::size_t i = 0; i + 1 < sound.samples.size(); ++i)
        largest = std::max(largest, std::abs(sound.samples[i + 1] - sound.samples[i]));
    return largest;
}

// The files the build put into the program folder: what kivbot is given in the demo.
class DemoSongFiles : public ::testing::TestWithParam<int> {};

TEST_P(DemoSongFiles, AreAudibleRoomPcmLoops) {
    const int voice = GetParam();
    const PcmSound sound = readWav(std::string(KIV_PROGRAM_FOLDER) + "/DemoSongs/voice" +
                                   std::to_string(voice + 1) + ".wav");
    EXPECT_EQ(sound.sampleRate, 16000);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.frames(), std::size_t{demo_songs::kSeconds} * 16000);
    // Clearly audible, yet with room to mix three panels without clipping.
    EXPECT_GT(rmsOf(sound), 1000.0);
    EXPECT_LE(peakOf(sound), 16500);
    EXPECT_GE(peakOf(sound), 16000);
    // Where the loop starts again is no larger a step than the music's own: no click.
    const PcmSound again = demo_songs::song(voice);
    EXPECT_EQ(again.samples, sound.samples);
    const std::size_t last = sound.samples.size() - 1;
    EXPECT_LE(std::abs(sound.samples[0] - sound.samples[last]), largestStep(sound));
}

INSTANTIATE_TEST_SUITE_P(Voices, DemoSongFiles, ::testing::Range(0, demo_songs::kVoices));

TEST(DemoSongs, EachMemberSingsHisOwnTune) {
    for (int voice = 1; voice < demo_songs::kVoices; ++voice)
        EXPECT_NE(demo_songs::song(voice).samples, demo_songs::song(0).samples) << voice;
    EXPECT_THROW(demo_songs::song(demo_songs::kVoices), std::out_of_range);
    EXPECT_THROW(demo_songs::song(-1), std::out_of_range);
}

}  // namespace
}  // namespace kiv
