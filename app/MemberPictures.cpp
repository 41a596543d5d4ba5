/*
 * Cuts the head and mic strips into cells and loads the muted mark once, at construction, then
 * reads named bitmaps from disk on first use and keeps them in a bounded cache. Lookups are const
 * and hand out pixmap copies, so emptying the cache does not disturb a picture already given to a
 * caller.
 */
#include "app/MemberPictures.h"

#include <QImage>

#include "app/QtText.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

constexpr int kHeadCellPx = 32;
// Names come from the room server; a flood of distinct ones must not grow the cache for ever.
constexpr std::size_t kMaxCachedBitmaps = 256;
constexpr QRgb kForbidChatKey = 0xFFFF00FF;

// Both sides are compared as opaque, so a pixel's own alpha plays no part; a match becomes 0,
// fully transparent.
QImage withoutColour(const QImage& image, QRgb key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] | 0xFF000000U) == (key | 0xFF000000U)) line[x] = 0;
        }
    }
    return out;
}

}  // namespace

TMemberPictures::TMemberPictures(QString resourceFolder)
    : folder_(std::move(resourceFolder)),
      heads_(loadStrip(folder_ + QStringLiteral("ImgsHead32.bmp"))),
      mics_(loadStrip(folder_ + QStringLiteral("ImgsMicType.bmp"))) {
    const QImage forbid(folder_ + QStringLiteral("ForbidChat.bmp"));
    if (!forbid.isNull()) forbidChat_ = QPixmap::fromImage(withoutColour(forbid, kForbidChatKey));
    headWidth_ = heads_.empty() ? kHeadCellPx : heads_.front().width();
}

std::vector<QPixmap> TMemberPictures::loadStrip(const QString& file) {
    const QImage strip(file);
    std::vector<QPixmap> cells;
    const int cell = strip.height();
    // Must precede the pixel read and the loop, which would never advance with a cell of 0.
    if (strip.isNull() || cell <= 0) return cells;
    const QImage masked = withoutColour(strip, strip.pixel(0, 0));
    // A strip 100 wide and 32 high gives cells at 0, 32 and 64; the last 4 columns are left out.
    for (int left = 0; left + cell <= strip.width(); left += cell) {
        cells.push_back(QPixmap::fromImage(masked.copy(left, 0, cell, cell)));
    }
    return cells;
}

QPixmap TMemberPictures::head(int index) const {
    if (index < 0 || heads_.empty()) return {};
    return heads_.at(
        static_cast<std::size_t>(index) < heads_.size() ? static_cast<std::size_t>(index) : 0);
}

QPixmap TMemberPictures::mic(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= mics_.size()) return {};
    return mics_.at(static_cast<std::size_t>(index));
}

QPixmap TMemberPictures::bitmap(std::string_view name) const {
    if (name.empty() || !staysInFolder(name)) return {};
    if (const auto found = bitmaps_.find(name); found != bitmaps_.end()) return found->second;
    // Checked after the lookup, so a hit never empties the cache.
    if (bitmaps_.size() >= kMaxCachedBitmaps) bitmaps_.clear();
    QPixmap picture(folder_ + fromUtf8(name) + QStringLiteral(".bmp"));
    return bitmaps_.emplace(std::string(name), std::move(picture)).first->second;
}

}  // namespace kiv
