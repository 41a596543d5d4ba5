/*
 * Builds the picture tree group by group: glyphs come from the emoji painter, are arranged as
 * single pictures, strips or animation frames, and go out through the picture folder. Animations
 * share writeGifAnimation() and strips share writeStrip(), while the moving backgrounds compose
 * their own frames. File names and cell positions act as indices for whoever loads the pictures,
 * so the order of the emoji lists matters. A failed write throws and leaves the remaining pictures
 * unwritten.
 */
#include "tools/kivpictures/PictureSet.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <utility>

#include "tools/kivpictures/EmojiPainter.h"
#include "tools/kivpictures/GifWriter.h"
#include "tools/kivpictures/PictureFolder.h"

namespace kiv {

namespace {

constexpr int kEmoticonGif = 24;
constexpr int kEmoticonStill = 20;
constexpr int kGiftPanel = 35;
constexpr int kGiftChat = 30;
constexpr int kLevelBadge = 16;
constexpr int kRateBadge = 18;
constexpr int kDefaultHead = 20;
constexpr int kLabaIcon = 18;
constexpr int kVideoIcon = 18;
constexpr int kVideoBackWidth = 176;
constexpr int kVideoBackHeight = 144;
constexpr int kLabaBackgroundWidth = 240;
constexpr int kLabaBackgroundHeight = 80;
constexpr int kLabaBackgroundFrames = 6;
const QColor kWhite(255, 255, 255);
const QColor kMagenta(255, 0, 255);  // the key colour of the chat panel's button strip

// Bitmaps masked by an exact key colour must not blend their edges into it.
QImage hardEdges(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qAlpha(line[x]) < 128 ? qRgba(0, 0, 0, 0) : (line[x] | 0xFF000000u);
    }
    return out;
}

QString emojiText(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

PictureSet::PictureSet(EmojiPainter& painter, PictureFolder& folder)
    : painter_(painter), folder_(folder) {}

// Scale and lift are paired by frame number, so lifts needs at least as many entries as scales. A
// single frame is written without looping.
void PictureSet::writeGifAnimation(const std::string& relative, const QString& emoji, int size,
                                   const std::vector<double>& scales,
                                   const std::vector<double>& lifts, int delayCentiseconds) {
    GifWriter gif;
    gif.setLooping(scales.size() > 1);
    // The fill of 0.84 leaves room to grow: at a scale of 1.12 the glyph takes about 0.94 of the
    // square.
    for (std::size_t i = 0; i < scales.size(); ++i)
        gif.addFrame(painter_.render(emoji, size, 0.84, scales[i], lifts[i]), delayCentiseconds);
    folder_.writeGif(relative, gif);
}

void PictureSet::writeEmoticons(const std::vector<EmoticonSource>& faces) {
    // A gentle bounce: up, higher, back down, resting.
    const std::vector<double> scales = {1.0, 1.04, 1.08, 1.04};
    const std::vector<double> lifts = {0.0, 1.0, 2.0, 1.0};
    // Each face gets two files: the animation, whose four frames of 15 hundredths repeat every 0.6
    // seconds, and a smaller still bitmap on white.
    for (const EmoticonSource& face : faces) {
        const QString emoji = emojiText(face.emoji);
        writeGifAnimation("Face/" + face.fileOrg, emoji, kEmoticonGif, scales, lifts, 15);
        folder_.writeBitmap("Face/" + face.fileFixed, painter_.render(emoji, kEmoticonStill),
                            kWhite);
    }
}

void PictureSet::writeGifts(const std::vector<GiftSource>& gifts) {
    // Two frames of half a second each make a slow pulse. The zero lifts are there because every
    // scale needs a partner.
    const std::vector<double> pulse = {1.0, 1.08};
    const std::vector<double> still = {0.0, 0.0};
    for (const GiftSource& gift : gifts) {
        const QString emoji = emojiText(gift.emoji);
        folder_.writeBitmap("kivGive/" + gift.panelPicture,
                            painter_.render(emoji, kGiftPanel, 0.86), kWhite);
        writeGifAnimation("Gift30/" + gift.chatPicture, emoji, kGiftChat, pulse, still, 50);
    }
    // The gold-card lines name their picture themselves.
    writeGifAnimation("Gift30/0507_1.gif", QStringLiteral("💳"), kGiftChat, pulse, still, 50);
}

void PictureSet::writeLevels(const std::vector<std::string>& levels, const EmojiTable& emoji) {
    // Gives back a copy, and an empty table when the kind is missing, so absent data leads to
    // fallbacks or no files instead of an error.
    const auto table = [&](const std::string& kind) {
        const auto found = emoji.find(kind);
        return found == emoji.end() ? std::map<std::string, std::string>{} : found->second;
    };
    const auto levelEmoji = table("level");
    // The list of levels decides which files are made: a level without an emoji gets the star, and
    // an emoji for an unlisted level is ignored.
    for (const std::string& level : levels) {
        const auto found = levelEmoji.find(level);
        const QString glyph = emojiText(found == levelEmoji.end() ? "⭐" : found->second);
        writeGifAnimation("Rate/" + level + ".gif", glyph, kRateBadge, {1.0, 1.1}, {0.0, 0.0}, 60);
        folder_.writeBitmap("Resource/" + level + ".bmp", painter_.render(glyph, kLevelBadge),
                            kWhite);
    }
    // Here the table itself is the list, so each entry yields one bitmap and an empty table yields
    // none.
    for (const auto& [name, glyph] : table("manage"))
        folder_.writeBitmap("Resource/" + name + ".bmp",
                            painter_.render(emojiText(glyph), kLevelBadge), kWhite);
}

// Lays the glyphs side by side in square cells, with the list position as the cell number. With
// the magenta key the edges are hardened first, since blended pixels would no longer equal the key
// and would show as a pink fringe; strips on white keep their smooth edges.
void PictureSet::writeStrip(const std::string& relative, const QStringList& emoji, int cell,
                            bool magentaKey) {
    QImage strip(cell * static_cast<int>(emoji.size()), cell, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    for (int i = 0; i < emoji.size(); ++i) {
        // The first pixel masks the whole strip, so the glyphs keep off the cell corners.
        const double side = cell * 0.84;
        painter_.paint(strip, QRectF(i * cell + (cell - side) / 2, (cell - side) / 2, side, side),
                       emoji[i]);
    }
    folder_.writeBitmap(relative, magentaKey ? hardEdges(strip) : strip,
                        magentaKey ? kMagenta : kWhite);
}

void PictureSet::writeStrips() {
    // Both head strips use this one list, so a cell number means the same face in either size.
    // Inserting an emoji shifts all cells after it.
    const QStringList heads = {"🙂", "😊", "😎", "🤓", "😺",    "🐶", "🐼", "🦊",
                               "🐰",    "🐯", "🐸", "🐧",    "🦁", "🐨", "🐵", "🐷"};
    writeStrip("ImgsHead16.bmp", heads, 16, false);
    writeStrip("Resource/ImgsHead32.bmp", heads, 32, false);
    // Mic pictures: index 0 none yet, then one per mic state.
    writeStrip("Resource/ImgsMicType.bmp", {"⚪", "🎤", "🎙️", "⏳", "🔇", "🔒", "📋", "🎧"}, 16,
               false);
    writeStrip("Resource/ImgsUserMng.bmp", {"🎤", "🎙️", "🔇", "📋", "🔒", "🎧", "🚫", "👢"}, 16,
               false);
    // The chat panel's buttons by cell: font, emoticons, bookmark, flower, (spare), score
    // exchange, clear, skin, gifts, dice, options, room notice.
    writeStrip("Resource/ImgsChatMng.bmp",
               {"🔤", "🙂", "⭐", "🌹", "📜", "🪙", "🧹", "🎨", "🎁", "🎲", "⚙️", "📢"}, 18,
               true);
    // Magenta is the background here too, so the edges are hardened as in the keyed strip.
    folder_.writeBitmap("Resource/ForbidChat.bmp", hardEdges(painter_.render("🚫", 12, 1.0)),
                        kMagenta);
    folder_.writeBitmap("Resource/默认头像.bmp", painter_.render("🙂", kDefaultHead), kWhite);
    // The position becomes the file name, 0.png to 2.png. PNG keeps the transparency, so no
    // background colour is needed.
    const QStringList tabs = {"🏠", "💬", "🎬"};
    for (int i = 0; i < tabs.size(); ++i)
        folder_.writePng("kivControl/" + std::to_string(i) + ".png", painter_.render(tabs[i], 18));
    folder_.writeBitmap("kivControl/Audio0.bmp", painter_.render("🔇", 16), kWhite);
    folder_.writeBitmap("kivControl/Audio1.bmp", painter_.render("🔊", 16), kWhite);
    folder_.writeBitmap("kivControl/RecVolume.bmp", painter_.render("🎧", 16), kWhite);
}

void PictureSet::writeLabaBackground(int number, const QColor& top, const QColor& bottom,
                                     const QString& emoji) {
    GifWriter gif;
    gif.setLooping(true);
    for (int frame = 0; frame < kLabaBackgroundFrames; ++frame) {
        // A new image starts with undefined pixels; the gradient covers all of them.
        QImage image(kLabaBackgroundWidth, kLabaBackgroundHeight, QImage::Format_ARGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 0, kLabaBackgroundHeight);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(image.rect(), gradient);
        // The painter must end before the glyphs are drawn, because paint() opens its own on the
        // same image and Qt allows one at a time.
        painter.end();
        // A few glyphs drifting upwards, wrapping round at the top.
        for (int i = 0; i < 6; ++i) {
            const double x = 12 + i * 38;
            // Each frame moves a glyph up 6 pixels, and 23 separates neighbours before wrapping.
            // For i = 1 the first frame gives 83, wrapped to 13, so y is 9; frame 2 gives y = -3
            // and frame 3 reappears at 61. The value before wrapping never drops below 30, so fmod
            // stays positive.
            const double y = std::fmod(60 - frame * 6.0 + i * 23, 70.0) - 4;
            painter_.paint(image, QRectF(x, y, 16, 16), emoji);
        }
        gif.addFrame(image, 20);
    }
    folder_.writeGif("Laba/LabaBk_" + std::to_string(number) + ".gif", gif);
}

void PictureSet::writeLoudspeaker() {
    // All lifts are zero, so the loudspeaker swells in place.
    writeGifAnimation("Laba/laba.gif", "📢", 32, {1.0, 1.06, 1.12, 1.06}, {0, 0, 0, 0}, 20);
    const QStringList icons = {"🎁", "📢", "📣", "🎺"};
    for (int i = 0; i < icons.size(); ++i)
        writeGifAnimation("Laba/laba_" + std::to_string(i) + ".gif", icons[i], kLabaIcon,
                          {1.0, 1.1}, {0, 0}, 40);
    writeLabaBackground(1, QColor(255, 240, 245), QColor(255, 214, 228), "💗");
    writeLabaBackground(2, QColor(232, 244, 255), QColor(200, 226, 255), "✨");
    writeLabaBackground(3, QColor(240, 255, 236), QColor(214, 245, 206), "🎈");
}

void PictureSet::writeVideoPanel() {
    // By the panel's icon index: shrink, enlarge, close, the audio-video switch on and off,
    // the audio switch on and off, the user menu. The other indices stay unused.
    const std::pair<int, QString> icons[] = {{0, "➖"}, {1, "➕"}, {2, "❌"}, {4, "🎥"},
                                             {5, "⛔"}, {6, "🔊"}, {7, "🔇"}, {12, "📋"}};
    for (const auto& [index, emoji] : icons)
        folder_.writeIcon("Resource/VideoRecv/" + std::to_string(index) + ".ico",
                          painter_.render(emoji, kVideoIcon));
    QImage back(kVideoBackWidth, kVideoBackHeight, QImage::Format_ARGB32);
    QPainter painter(&back);
    QLinearGradient gradient(0, 0, 0, kVideoBackHeight);
    gradient.setColorAt(0, QColor(46, 52, 64));
    gradient.setColorAt(1, QColor(18, 20, 26));
    painter.fillRect(back.rect(), gradient);
    painter.end();
    // A third of the height is 48, which centres the camera at x = 64, y = 48.
    const int glyph = kVideoBackHeight / 3;
    painter_.paint(
        back,
        QRectF((kVideoBackWidth - glyph) / 2.0, (kVideoBackHeight - glyph) / 2.0, glyph, glyph),
        "📹");
    // The gradient is opaque, so the background colour passed here does not show.
    folder_.writeBitmap("Resource/VideoBack.bmp", back, QColor(18, 20, 26));
}

}  // namespace kiv
