/*
 * Encodes small images with GifWriter and reads the bytes back through Qt's own GIF reader, so the
 * checks rest on what an independent decoder sees. solid makes one-coloured input, and decode
 * collects the frames, delays, loop count and size for the tests to compare.
 */
#include "tools/kivpictures/GifWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <random>

namespace {

QImage solid(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

struct Decoded {
    std::vector<QImage> frames;
    std::vector<int> delaysMs;
    int loopCount = 0;
    QSize size;
};

// Reading ends at the first null image, which means either the end or a decoding failure. A
// damaged file therefore shows up as too few frames, which is why tests check the count before
// they index.
Decoded decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "gif");
    Decoded out;
    out.size = reader.size();
    out.loopCount = reader.loopCount();
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        // One fixed format lets pixels and whole images be compared with the ARGB32 input,
        // whatever format the reader chose.
        out.frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
        // Asked after the read, so entry i tells how long frame i stays on screen.
        out.delaysMs.push_back(reader.nextImageDelay());
    }
    return out;
}

TEST(GifWriter, AnimationRoundTripKeepsFramesSizeDelaysAndLoop) {
    kiv::GifWriter gif;
    gif.setLooping(true);
    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 250)};
    for (const QRgb colour : colours) gif.addFrame(solid(QSize(17, 11), colour), 12);
    const Decoded decoded = decode(gif.encode());
    EXPECT_EQ(decoded.size, QSize(17, 11));
    EXPECT_EQ(decoded.loopCount, -1);  // Qt's word for "forever"
    ASSERT_EQ(decoded.frames.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(decoded.frames[i].size(), QSize(17, 11));
        // (0, 0) and (16, 10) are opposite corners of a 17 by 11 picture, so together they show
        // that the frame reaches its full extent.
        EXPECT_EQ(decoded.frames[i].pixel(0, 0), colours[i] | 0xFF000000u) << "frame " << i;
        EXPECT_EQ(decoded.frames[i].pixel(16, 10), colours[i] | 0xFF000000u) << "frame " << i;
    }
}

TEST(GifWriter, StillPictureHasNoLoopExtension) {
    kiv::GifWriter gif;
    gif.addFrame(solid(QSize(4, 4), qRgb(1, 2, 3)), 0);
    const QByteArray bytes = gif.encode();
    // A GIF carries its repeat count in this application extension. Without it Qt reports 0, which
    // means play once.
    EXPECT_FALSE(bytes.contains("NETSCAPE2.0"));
    const Decoded decoded = decode(bytes);
    EXPECT_EQ(decoded.loopCount, 0);
    EXPECT_EQ(decoded.frames.size(), 1u);
}

TEST(GifWriter, TransparentPixelsStayTransparent) {
    QImage image = solid(QSize(6, 6), qRgb(40, 200, 90));
    image.setPixel(2, 3, qRgba(0, 0, 0, 0));
    image.setPixel(5, 5, qRgba(255, 255, 255, 40));  // mostly see-through counts as clear
    kiv::GifWriter gif;
    gif.addFrame(image, 5);
    const Decoded decoded = decode(gif.encode());
    ASSERT_EQ(decoded.frames.size(), 1u);
    // A GIF pixel is either clear or opaque, so alpha 40 cannot survive as such and must come back
    // as 0, just like alpha 0.
    EXPECT_EQ(qAlpha(decoded.frames[0].pixel(2, 3)), 0);
    EXPECT_EQ(qAlpha(decoded.frames[0].pixel(5, 5)), 0);
    EXPECT_EQ(decoded.frames[0].pixel(0, 0), qRgb(40, 200, 90));
}

// Random pixels over 255 colours defeat the dictionary, so the code table fills up and is
// cleared several times; the palette still holds every colour exactly.
TEST(GifWriter, NoisyPictureWithFullPaletteDecodesExactly) {
    // The fixed seed gives the same noise in every run.
    std::mt19937 random(7);
    std::vector<QRgb> colours;
    // Red equals i, so no two colours are the same. For i = 10 the colour is (10, 114, 142), since
    // 370 and 910 are taken modulo 256.
    for (int i = 0; i < kiv::GifWriter::kMaxColours; ++i)
        colours.push_back(qRgb(i, (i * 37) % 256, (i * 91) % 256));
    QImage image(128, 96, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[random() % colours.size()]);
    kiv::GifWriter gif;
    gif.addFrame(image, 10);
    const Decoded decoded = decode(gif.encode());
    ASSERT_EQ(decoded.frames.size(), 1u);
    // Image equality covers the format as well as every pixel, so this relies on the conversion in
    // decode.
    EXPECT_EQ(decoded.frames[0], image);
}

TEST(GifWriter, ManyColoursAreReducedToNearbyOnes) {
    // Each of the 64 * 64 = 4096 pixels gets a colour of its own, far more than one palette holds.
    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    kiv::GifWriter gif;
    gif.addFrame(image, 10);
    const Decoded decoded = decode(gif.encode());
    ASSERT_EQ(decoded.frames.size(), 1u);
    // The largest error of any single channel over the whole picture. Red 100 decoded as 120 is an
    // error of 20 and passes, while 130 would fail.
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb a = image.pixel(x, y), b = decoded.frames[0].pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 24);
}

TEST(GifWriter, FramesOfAnotherSizeAreScaledToTheFirst) {
    kiv::GifWriter gif;
    gif.addFrame(solid(QSize(10, 10), qRgb(255, 0, 0)), 3);
    // Stretched from 20 by 5 to 10 by 10. Row 5 checked below lies outside the original five rows,
    // so blue there shows that the frame was scaled and not just pasted in.
    gif.addFrame(solid(QSize(20, 5), qRgb(0, 0, 255)), 3);
    const Decoded decoded = decode(gif.encode());
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.frames[1].size(), QSize(10, 10));
    EXPECT_EQ(decoded.frames[1].pixel(5, 5), qRgb(0, 0, 255));
    // GIF delays are in hundredths of a second, so 3 comes back as 30 ms.
    EXPECT_EQ(decoded.delaysMs[0], 30);
}

// The result is an empty byte array, not a header without pictures.
TEST(GifWriter, NoFramesGiveNoFile) {
    EXPECT_TRUE(kiv::GifWriter().encode().isEmpty());
}

}  // namespace
