#include "tools/demosongs/DemoSongs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

#include "audio/RoomCodec.h"

namespace kiv::demo_songs {
namespace {

constexpr int kRate = room_codec::kSampleRate;
constexpr int kBars = 4;
constexpr double kBarSeconds = static_cast<double>(kSeconds) / kBars;
constexpr std::size_t kFrames = static_cast<std::size_t>(kSeconds) * kRate;

// MIDI note numbers. Every chord keeps to C D E G A: C6, Am7, Dm9 without its third, and
// Gsus with the ninth.
struct Chord {
    int bass;
    std::array<int, 4> tones;
};
constexpr std::array<Chord, kBars> kChords{{
    {48, {60, 64, 67, 69}},
    {45, {57, 60, 64, 67}},
    {50, {62, 64, 69, 72}},
    {43, {55, 60, 62, 69}},
}};

// A sound's colour: partial amplitudes over the fundamental, and how fast a note fades.
struct Timbre {
    std::array<double, 4> partials;
    double decaySeconds;
    double attackSeconds;
};

struct Voice {
    Timbre timbre;
    int octaveShift;           // semitones added to the chord tones
    double stepBars;           // one note every this many bars
    std::array<int, 8> order;  // chord tone indexes, one per step, repeated
    double level;
};

constexpr std::array<Voice, kVoices> kVoiceSet{{
    // Plucked strings, eighth notes up and down the chord.
    {{{1.0, 0.5, 0.25, 0.12}, 0.35, 0.004}, 0, 1.0 / 8, {0, 1, 2, 3, 2, 1, 0, 2}, 0.8},
    // Bells an octave up, quarter notes.
    {{{1.0, 0.0, 0.35, 0.15}, 0.9, 0.002}, 12, 1.0 / 4, {3, 2, 0, 1, 2, 3, 1, 0}, 0.6},
    // A soft organ, half notes low in the chord.
    {{{1.0, 0.6, 0.3, 0.2}, 1.6, 0.06}, -12, 1.0 / 2, {0, 2, 1, 3, 2, 0, 3, 1}, 0.7},
    // A music box, sixteenth notes two octaves up.
    {{{1.0, 0.0, 0.1, 0.0}, 0.25, 0.002}, 12, 1.0 / 16, {0, 2, 1, 3, 2, 0, 3, 1}, 0.45},
}};

// The soft bass every voice carries, so that each sounds whole on its own.
constexpr Timbre kBass{{1.0, 0.3, 0.05, 0.0}, 1.2, 0.02};
constexpr double kBassLevel = 0.5;

double frequencyOf(int midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// Adds one note; what rings past the end of the loop comes in at its start.
void addNote(std::span<double> mix, int midiNote, double startSeconds, double lengthSeconds,
             const Timbre& timbre, double level) {
    constexpr double kReleaseSeconds = 0.03;
    const double frequency = frequencyOf(midiNote);
    const auto start = static_cast<std::size_t>(std::lround(startSeconds * kRate));
    const auto length = static_cast<std::size_t>(std::lround(lengthSeconds * kRate));
    const auto release = static_cast<std::size_t>(kReleaseSeconds * kRate);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double envelope = std::exp(-t / timbre.decaySeconds);
        envelope *= std::min(1.0, t / timbre.attackSeconds);
        if (i + release > length) envelope *= static_cast<double>(length - i) / release;
        double sample = 0;
        for (std::size_t k = 0; k < timbre.partials.size(); ++k) {
            const double partial = frequency * static_cast<double>(k + 1);
            if (partial >= kRate / 2.0) break;
            sample += timbre.partials[k] * std::sin(2 * std::numbers::pi * partial * t);
        }
        mix[(start + i) % mix.size()] += level * envelope * sample;
    }
}

}  // namespace

PcmSound song(int voice) {
    if (voice < 0 || voice >= kVoices) throw std::out_of_range("no demo song voice");
    const Voice& chosen = kVoiceSet[static_cast<std::size_t>(voice)];
    std::vector<double> mix(kFrames, 0.0);
    const double step = chosen.stepBars * kBarSeconds;
    const int stepsPerBar = static_cast<int>(std::lround(1.0 / chosen.stepBars));
    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& chord = kChords[static_cast<std::size_t>(bar)];
        const double barStart = bar * kBarSeconds;
        addNote(mix, chord.bass, barStart, kBarSeconds, kBass, kBassLevel);
        for (int i = 0; i < stepsPerBar; ++i) {
            const int tone = chosen.order[static_cast<std::size_t>(i) % chosen.order.size()];
            // Each note rings on under the next ones, as a harp's strings do.
            addNote(mix, chord.tones[static_cast<std::size_t>(tone)] + chosen.octaveShift,
                    barStart + i * step, std::max(step * 3, 0.5), chosen.timbre, chosen.level);
        }
    }
    // Peaks at half of full scale: loud enough to hear, far from clipping after mixing.
    double peak = 0;
    for (const double sample : mix) peak = std::max(peak, std::abs(sample));
    const double gain = peak > 0 ? 0.5 * 32767 / peak : 0;
    PcmSound sound{kRate, 1, {}};
    sound.samples.reserve(mix.size());
    for (const double sample : mix)
        sound.samples.push_back(static_cast<std::int16_t>(std::lround(sample * gain)));
    return sound;
}

}  // namespace kiv::demo_songs
