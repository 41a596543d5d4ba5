#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "tools/kivpictures/PictureSources.h"

namespace kiv {

class EmojiPainter;
class PictureFolder;

// Renders every picture of the program folder's Picture/ tree.
class PictureSet {
public:
    PictureSet(EmojiPainter& painter, PictureFolder& folder);

    void writeEmoticons(const std::vector<EmoticonSource>& faces);
    void writeGifts(const std::vector<GiftSource>& gifts);
    // Picture/Rate/<name>.gif for the entry lines and Resource/<name>.bmp for the member list
    // and the chat lines, for each level and each management name of the table.
    void writeLevels(const std::vector<std::string>& levels, const EmojiTable& emoji);
    // Head pictures, mic and management image lists, the control panel's buttons.
    void writeStrips();
    void writeLoudspeaker();
    // The video panel's button icons and the background of its video area.
    void writeVideoPanel();

private:
    void writeGifAnimation(const std::string& relative, const QString& emoji, int size,
                           const std::vector<double>& scales, const std::vector<double>& lifts,
                           int delayCentiseconds);
    void writeStrip(const std::string& relative, const QStringList& emoji, int cell,
                    bool magentaKey);
    void writeLabaBackground(int number, const QColor& top, const QColor& bottom,
                             const QString& emoji);

    EmojiPainter& painter_;
    PictureFolder& folder_;
};

}  // namespace kiv
