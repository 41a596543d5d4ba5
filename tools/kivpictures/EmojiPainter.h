#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

namespace kiv {

// Draws emoji from the installed colour emoji font. Each glyph is rendered once large and
// then scaled down smoothly, which looks far better at 20 pixels than asking the font for a
// tiny size of its bitmap strikes.
class EmojiPainter {
public:
    inline static constexpr const char* kFontFamily = "Noto Color Emoji";

    // Throws std::runtime_error when the emoji font is not installed.
    EmojiPainter();

    // The glyph on a transparent square of side size, filling fill (0..1) of it, grown by
    // scale and moved up by lift pixels.
    QImage render(const QString& emoji, int size, double fill = 0.9, double scale = 1.0,
                  double lift = 0.0);
    // The glyph drawn into a rectangle of an existing picture.
    void paint(QImage& target, const QRectF& area, const QString& emoji);

private:
    const QImage& large(const QString& emoji);

    QFont font_;
    QHash<QString, QImage> large_;
};

}  // namespace kiv
