#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// The picture of the test-pattern camera: colour bars over the upper part (white on the left,
// black on the right), a dark band below with a running clock and the member's id, and a small
// square that moves along the band with the clock. A frozen stream keeps its clock, a reordered
// one makes it jump back, a mirrored or flipped one moves the white bar out of the top-left.
// Pixels in the raw layout: 24-bit blue-green-red, bottom row first.
class TestPattern {
public:
    // The eight bars, left to right, as red, green, blue.
    static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                                 {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                                 {0, 0, 255},     {0, 0, 0}};

    // Rows from the top that the bars cover.
    static std::int32_t barRows(std::int32_t height) { return height * 3 / 5; }

    // Fills `pixels` (at least width x height x 3 bytes) for the clock value `clockMs`.
    static void render(std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                       std::uint32_t clockMs, std::int32_t memberId);
};

}  // namespace kiv
