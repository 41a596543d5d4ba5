/*
 * Shows raw pictures in a display model and checks the bitmap it would paint. The model needs an
 * area and a start before it takes a picture; it then derives ratios from area and picture size,
 * scales, and centres the result. The expected pixels come from a second, plain form of the
 * scaling rule kept here, compared byte for byte. An empty picture repaints the last one, and a
 * picture whose header does not fit its bytes is refused.
 */
#include "media/VideoDisplayModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/MediaMessages.h"

namespace kiv {
namespace {

// A picture whose bytes tell where they sit: blue = column, green = row (both bottom first),
// red = a mix, so that swapped channels, flipped rows or mirrored columns all show.
std::vector<std::uint8_t> picture(int mode, int width, int height) {
    VideoFrameHeader header;
    header.videoMode = mode;
    header.width = width;
    header.height = height;
    header.dataLength = width * height * 3;
    std::vector<std::uint8_t> out(video_header::kBytes +
                                  static_cast<std::size_t>(header.dataLength));
    writeVideoFrameHeader(out, header);
    std::uint8_t* p = out.data() + video_header::kBytes;
    // Blue and green run from 0 to 255 over the full width and height. Both must be above 1, or
    // the divisions by width - 1 and height - 1 would divide by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            *p++ = static_cast<std::uint8_t>(x * 255 / (width - 1));
            *p++ = static_cast<std::uint8_t>(y * 255 / (height - 1));
            *p++ = static_cast<std::uint8_t>((x * 3 + y * 5) & 0xFF);
        }
    return out;
}

// The scaling rule written out once more, plainly, per output byte.
std::uint8_t expectedByte(const std::uint8_t* src, int sw, int sh, int dw, int dh, int i, int j,
                          int k) {
    // Positions are fixed point with 15 fraction bits, and the step is rounded down before it is
    // multiplied. From 352 to 176 columns the step is 351 * 32768 / 176 = 65349, so output column
    // 1 reads source column 1 with a fraction of 32581.
    const std::int64_t sx = static_cast<std::int64_t>(j) * ((sw - 1) * 32768 / dw);
    const std::int64_t sy = static_cast<std::int64_t>(i) * ((sh - 1) * 32768 / dh);
    const int x0 = static_cast<int>(sx >> 15), y0 = static_cast<int>(sy >> 15);
    // On the last column or row the neighbour is the pixel itself, which keeps the reads inside
    // the picture.
    const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
    const std::int64_t wx = sx & 32767, wy = sy & 32767;
    auto at = [&](int x, int y) { return src[(static_cast<std::size_t>(y) * sw + x) * 3 + k]; };
    // Each weight is cut to 15 bits before it is used, so the four can add up to slightly less
    // than 32768 and a flat 255 may come out as 254. Rounding in another place would change bytes
    // and fail the exact comparison.
    const std::int64_t sum = at(x0, y0) * (((32768 - wx) * (32768 - wy)) >> 15) +
                             at(x1, y0) * ((wx * (32768 - wy)) >> 15) +
                             at(x0, y1) * (((32768 - wx) * wy) >> 15) +
                             at(x1, y1) * ((wx * wy) >> 15);
    return static_cast<std::uint8_t>(sum >> 15);
}

// Picture mode, size and area go in; the ratios, the bitmap's size and position and the scaled
// flag are what the model must report.
struct ScaleCase {
    int mode, width, height, areaWidth, areaHeight;
    double rw, rh;
    int displayWidth, displayHeight, x, y;
    bool scaled;
};

TEST(VideoDisplayModel, PicturesAreStretchedIntoTheAreaByRatiosRoundedToThreeDecimals) {
    // A ratio is area over picture, rounded to three decimals: 220 / 640 = 0.34375 becomes 0.344.
    // In the last case 178 / 176 gives 1.011; the width 178 goes down to 176, a multiple of 4, and
    // the 2 columns left over put x at 1.
    const ScaleCase cases[] = {
        {3, 352, 288, 176, 144, 0.5, 0.5, 176, 144, 0, 0, true},
        {2, 320, 240, 176, 144, 0.55, 0.6, 176, 144, 0, 0, true},
        {1, 176, 144, 176, 144, 1.0, 1.0, 176, 144, 0, 0, false},
        {1, 176, 144, 660, 540, 3.75, 3.75, 660, 540, 0, 0, true},
        {4, 640, 480, 220, 180, 0.344, 0.375, 220, 180, 0, 0, true},
        // Rounded down to whole groups of 4 and centred in what is left.
        {1, 176, 144, 178, 146, 1.011, 1.014, 176, 144, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " into " + std::to_string(c.areaWidth));
        VideoDisplayModel model;
        model.attach(c.areaWidth, c.areaHeight);
        model.start();
        const auto in = picture(c.mode, c.width, c.height);
        ASSERT_TRUE(model.show(in));
        EXPECT_DOUBLE_EQ(model.widthRatio(), c.rw);
        EXPECT_DOUBLE_EQ(model.heightRatio(), c.rh);
        EXPECT_EQ(model.lastWasScaled(), c.scaled);
        const auto frame = model.frame();
        EXPECT_EQ(frame.width, c.displayWidth);
        EXPECT_EQ(frame.height, c.displayHeight);
        EXPECT_EQ(frame.x, c.x);
        EXPECT_EQ(frame.y, c.y);
        const std::uint8_t* src = in.data() + video_header::kBytes;
        for (int i = 0; i < frame.height; ++i)
            for (int j = 0; j < frame.width; ++j)
                for (int k = 0; k < 3; ++k) {
                    // Without scaling the pixels must be copied exactly. The last case is still
                    // scaled although its bitmap has the picture's own size, because its ratios
                    // are not 1; its step is 175 * 32768 / 176 = 32581, just under one column.
                    const std::uint8_t want =
                        c.scaled ? expectedByte(src, c.width, c.height, frame.width, frame.height,
                                                i, j, k)
                                 : src[(static_cast<std::size_t>(i) * c.width + j) * 3 + k];
                    // Rows follow each other without padding. A width that is a multiple of 4
                    // makes each row a multiple of 4 bytes, as Windows bitmaps require.
                    const std::uint8_t got =
                        frame.pixels[(static_cast<std::size_t>(i) * frame.width + j) * 3 + k];
                    ASSERT_EQ(got, want) << "row " << i << " column " << j << " byte " << k;
                }
    }
}

TEST(VideoDisplayModel, BitmapsFollowTheModeAndThePanelSize) {
    VideoDisplayModel model;
    model.attach(176, 144);
    model.start();
    ASSERT_TRUE(model.show(picture(3, 352, 288)));
    // The panel grows: the area and the display bitmap follow, the ratios wait for a new mode.
    model.attach(220, 180);
    // Attaching sets the new area; this call repaints the picture already held, before another one
    // arrives.
    model.setDisplaySize(220, 180);
    EXPECT_EQ(model.frame().width, 220) << "the last picture is painted again at the new size";
    ASSERT_TRUE(model.show(picture(3, 352, 288)));
    EXPECT_EQ(model.frame().width, 220);
    EXPECT_EQ(model.frame().height, 180);
    // The mode is still 3, so the ratio stays at the old 176 / 352 and not 220 / 352 = 0.625.
    EXPECT_DOUBLE_EQ(model.widthRatio(), 0.5);
    ASSERT_TRUE(model.show(picture(1, 176, 144)));
    // Going from mode 3 to mode 1 recomputes it from the present area: 220 / 176 = 1.25.
    EXPECT_DOUBLE_EQ(model.widthRatio(), 1.25);
    EXPECT_EQ(model.videoMode(), 1);
}

TEST(VideoDisplayModel, NoPictureRepaintsTheLastOneAndNothingShowsWhileStopped) {
    VideoDisplayModel model;
    model.attach(176, 144);
    EXPECT_FALSE(model.show(picture(1, 176, 144))) << "not started";
    model.start();
    // An empty picture asks for a repaint, which fails while there is nothing to repeat.
    EXPECT_FALSE(model.show({})) << "nothing shown yet";
    ASSERT_TRUE(model.show(picture(1, 176, 144)));
    EXPECT_TRUE(model.show({}));
    EXPECT_TRUE(model.hasPicture());
    model.stop();
    // Stop forgets the picture, so a later repaint request finds nothing to show.
    EXPECT_FALSE(model.hasPicture());
    EXPECT_FALSE(model.show({}));
}

TEST(VideoDisplayModel, PicturesWhoseHeaderDisagreesWithTheirBytesAreIgnored) {
    VideoDisplayModel model;
    model.attach(176, 144);
    model.start();
    const auto good = picture(1, 176, 144);
    // Changes the header of a copy and leaves the pixels alone, so each result contradicts its own
    // bytes.
    auto withHeader = [&](auto change) {
        auto bad = good;
        VideoFrameHeader header = *readVideoFrameHeader(bad);
        change(header);
        writeVideoFrameHeader(bad, header);
        return bad;
    };
    const std::vector<std::vector<std::uint8_t>> bad = {
        withHeader([](VideoFrameHeader& h) { h.width = -176; }),
        withHeader([](VideoFrameHeader& h) { h.height = 0; }),
        withHeader([](VideoFrameHeader& h) { h.width = 177; }),
        withHeader([](VideoFrameHeader& h) { h.dataLength -= 1; }),
        withHeader([](VideoFrameHeader& h) {
            // 65,536 * 65,536 * 3 wraps to 0 in 32 bits and would then match the length of 0 set
            // here.
            h.width = 65536;
            h.height = 65536;
            h.dataLength = 0;
        }),
        withHeader([](VideoFrameHeader& h) {
            // This header agrees with itself, 1000 * 1000 * 3 = 3,000,000, but the buffer holds
            // 76,032 pixel bytes and the size is not that of mode 1.
            h.width = 1000;
            h.height = 1000;
            h.dataLength = 3000000;
        }),
        std::vector<std::uint8_t>(good.begin(), good.begin() + 36),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),
    };
    for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(model.show(bad[i])) << i;
    // None of the refused pictures was kept, so a repaint cannot bring one up.
    EXPECT_FALSE(model.hasPicture());
}

}  // namespace
}  // namespace kiv
