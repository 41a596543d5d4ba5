#pragma once

#include <QPixmap>
#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The pictures of the member rows, from the resource folder: the head and mic strips (square
// cells, masked by their top-left pixel) and the named bitmaps. Whatever is missing or
// unreadable comes back as a null pixmap, which draws nothing.
class TMemberPictures {
public:
    // `resourceFolder` ends in a path separator.
    explicit TMemberPictures(QString resourceFolder);

    // The first head for an index past the strip; nothing for a negative one.
    QPixmap head(int index) const;
    // Nothing for an index outside the strip.
    QPixmap mic(int index) const;
    // `name` + ".bmp", drawn as it is; names that would leave the folder give nothing.
    QPixmap bitmap(std::string_view name) const;
    // The muted mark, its magenta transparent.
    const QPixmap& forbidChat() const { return forbidChat_; }
    // The width a head takes in a row, drawn or not.
    int headWidth() const { return headWidth_; }

private:
    static std::vector<QPixmap> loadStrip(const QString& file);

    QString folder_;
    std::vector<QPixmap> heads_;
    std::vector<QPixmap> mics_;
    QPixmap forbidChat_;
    int headWidth_ = 0;
    mutable std::map<std::string, QPixmap, std::less<>> bitmaps_;  // misses too
};

}  // namespace kiv
