/*
 * Emoji are rasterised once at a large size, cropped to a square and cached by their text, and
 * requested pictures are scaled down from that copy. render() makes a fresh transparent picture
 * and hands it to paint(), which fetches the glyph through large(). The cache lives as long as the
 * painter, so repeated emoji cost only the scaling.
 */
#include "tools/kivpictures/EmojiPainter.h"

#include <QFontDatabase>
#include <QPainter>
#include <stdexcept>

namespace kiv {

namespace {

constexpr int kLargeSide = 136;
constexpr int kLargePixelSize = 109;  // the font's own bitmap strike

}  // namespace

EmojiPainter::EmojiPainter() {
    // Qt silently substitutes another font for a missing family, so the name is checked up front.
    if (!QFontDatabase::families().contains(QString::fromLatin1(kFontFamily)))
        throw std::runtime_error(std::string("the font \"") + kFontFamily +
                                 "\" is not installed (Debian: fonts-noto-color-emoji)");
    font_ = QFont(QString::fromLatin1(kFontFamily));
    font_.setPixelSize(kLargePixelSize);
}

// The returned reference points into the cache and holds only until the next insertion, so use it
// before asking for another glyph.
const QImage& EmojiPainter::large(const QString& emoji) {
    if (const auto found = large_.constFind(emoji); found != large_.cend()) return *found;
    QImage image(kLargeSide, kLargeSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font_);
    painter.drawText(image.rect(), Qt::AlignCenter, emoji);
    painter.end();
    // Crop to the drawn pixels, so that every glyph fills its picture alike.
    int left = kLargeSide, top = kLargeSide, right = -1, bottom = -1;
    for (int y = 0; y < kLargeSide; ++y) {
        for (int x = 0; x < kLargeSide; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        throw std::runtime_error("the emoji font has no glyph for " + emoji.toStdString());
    // The longer side decides the square, and the shorter one is centred. Columns 10 to 109 and
    // rows 20 to 99 give side 100 at (10, 10). Where the square passes the canvas edge, copy()
    // fills in transparent pixels.
    const int side = std::max(right - left, bottom - top) + 1;
    const QRect square((left + right + 1 - side) / 2, (top + bottom + 1 - side) / 2, side, side);
    return *large_.insert(emoji, image.copy(square));
}

QImage EmojiPainter::render(const QString& emoji, int size, double fill, double scale,
                            double lift) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Size 20 at the default fill gives side 18 and a margin of 1; a lift of 2 then moves the top
    // to -1, where the picture's edge clips it.
    const double side = size * fill * scale;
    paint(image, QRectF((size - side) / 2, (size - side) / 2 - lift, side, side), emoji);
    return image;
}

void EmojiPainter::paint(QImage& target, const QRectF& area, const QString& emoji) {
    const QImage& glyph = large(emoji);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two smooth steps keep small pictures from turning grainy.
    const int halfway = std::max(1, static_cast<int>(area.width() * 2));
    const QImage smaller =
        halfway < glyph.width()
            ? glyph.scaled(halfway, halfway, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : glyph;
    painter.drawImage(area, smaller);
}

}  // namespace kiv
