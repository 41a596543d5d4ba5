#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>

namespace kiv {

class GifWriter;

// The Picture/ tree being written. Every writer makes the folders it needs and throws
// std::runtime_error when a file cannot be written, so that the build stops.
class PictureFolder {
public:
    explicit PictureFolder(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // A 24-bit Windows bitmap with the picture laid over background: the program masks
    // bitmaps by a corner colour, so that colour stays out of the drawing itself.
    void writeBitmap(const std::string& relative, const QImage& image, const QColor& background);
    void writeGif(const std::string& relative, const GifWriter& gif);
    void writePng(const std::string& relative, const QImage& image);
    void writeIcon(const std::string& relative, const QImage& image);
    void copyFile(const std::string& relative, const std::filesystem::path& source);

private:
    QString prepare(const std::string& relative);

    std::filesystem::path root_;
};

}  // namespace kiv
