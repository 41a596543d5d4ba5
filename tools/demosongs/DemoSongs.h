#pragma once

#include "audio/WavFile.h"

namespace kiv {

// The demo members' songs: one short loop per member, all in C major pentatonic over the
// same four chords, so that two of them heard at once from different panels never clash.
namespace demo_songs {

inline constexpr int kVoices = 4;
inline constexpr int kSeconds = 8;  // four bars of two seconds

// Voice 0..kVoices-1 as 16 kHz mono, the room's own format; a loop without a seam.
PcmSound song(int voice);

}  // namespace demo_songs
}  // namespace kiv
