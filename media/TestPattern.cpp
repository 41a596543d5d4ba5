#include "media/TestPattern.h"

#include <array>
#include <cstdio>
#include <string>

namespace kiv {

namespace {

constexpr std::uint8_t kBand = 40;  // grey level of the text band

// 5 x 7 glyphs, one byte per row, bit 4 = leftmost column.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
constexpr std::array<Glyph, 14> kGlyphs{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
}};

const Glyph* findGlyph(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

class Canvas {
public:
    Canvas(std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height)
        : pixels_(pixels), width_(width), height_(height) {}

    // (x, y) counted from the top-left corner as the picture is seen.
    void fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b) {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 > width_) x1 = width_;
        if (y1 > height_) y1 = height_;
        for (std::int32_t y = y0; y < y1; ++y) {
            std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(height_ - 1 - y) *
                                                     static_cast<std::size_t>(width_) * 3;
            for (std::int32_t x = x0; x < x1; ++x) {
                row[x * 3] = b;
                row[x * 3 + 1] = g;
                row[x * 3 + 2] = r;
            }
        }
    }

    void text(const std::string& s, std::int32_t x, std::int32_t y, std::int32_t scale) {
        for (char c : s) {
            if (const Glyph* g = findGlyph(c)) {
                for (std::int32_t row = 0; row < 7; ++row) {
                    for (std::int32_t col = 0; col < 5; ++col) {
                        if ((g->rows[static_cast<std::size_t>(row)] & (0x10 >> col)) == 0) continue;
                        fill(x + col * scale, y + row * scale, x + (col + 1) * scale,
                             y + (row + 1) * scale, 255, 255, 255);
                    }
                }
            }
            x += 6 * scale;
        }
    }

private:
    std::span<std::uint8_t> pixels_;
    std::int32_t width_;
    std::int32_t height_;
};

}  // namespace

void TestPattern::render(std::span<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                         std::uint32_t clockMs, std::int32_t memberId) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return;
    }
    Canvas canvas(pixels, width, height);
    const std::int32_t bars = barRows(height);
    for (std::int32_t i = 0; i < 8; ++i) {
        canvas.fill(width * i / 8, 0, width * (i + 1) / 8, bars, kBars[i][0], kBars[i][1],
                    kBars[i][2]);
    }
    canvas.fill(0, bars, width, height, kBand, kBand, kBand);

    const std::int32_t scale = height / 60 > 1 ? height / 60 : 1;
    const std::int32_t lineHeight = 9 * scale;
    const std::uint32_t tenths = clockMs / 100;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02u:%02u.%u", (tenths / 600) % 100, (tenths / 10) % 60,
                  tenths % 10);
    canvas.text(clock, 2 * scale, bars + scale, scale);
    canvas.text("#" + std::to_string(memberId), 2 * scale, bars + scale + lineHeight, scale);

    // One step per eighth of a second, so that at the room's rate every frame moves it.
    const std::int32_t size = 3 * scale;
    const std::int32_t travel = width - size;
    if (travel > 0) {
        const auto step = static_cast<std::int32_t>((clockMs / 125) %
                                                    static_cast<std::uint32_t>(travel / scale + 1));
        canvas.fill(step * scale, height - size, step * scale + size, height, 255, 255, 0);
    }
}

}  // namespace kiv
