/*
 * Each write goes through prepare(), which joins the relative name to the root and creates the
 * missing parent folders, and ends in check(), which turns a failed write into an exception naming
 * the path. The writers differ only in how they treat the picture before it is saved: bitmaps are
 * flattened onto a colour, while PNG and icon files keep their transparency.
 */
#include "tools/kivpictures/PictureFolder.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <stdexcept>
#include <system_error>

#include "tools/kivpictures/GifWriter.h"

namespace kiv {

namespace {

void check(bool written, const QString& path) {
    if (!written) throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

PictureFolder::PictureFolder(std::filesystem::path root) : root_(std::move(root)) {}

// The name must be relative, because joining an absolute path would replace the root. Folders that
// already exist are no error.
QString PictureFolder::prepare(const std::string& relative) {
    const std::filesystem::path path = root_ / relative;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw std::runtime_error("cannot make " + path.parent_path().string() + ": " +
                                 error.message());
    return QString::fromStdString(path.string());
}

void PictureFolder::writeBitmap(const std::string& relative, const QImage& image,
                                const QColor& background) {
    const QString path = prepare(relative);
    // This format has no alpha, so the background must be filled in first and shows through
    // wherever the picture is transparent.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(background);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    QImageWriter writer(path, "bmp");
    check(writer.write(flat), path);
}

void PictureFolder::writeGif(const std::string& relative, const GifWriter& gif) {
    const QString path = prepare(relative);
    QFile file(path);
    const QByteArray bytes = gif.encode();
    // The write is attempted only after a successful open, and a short write counts as a failure.
    // Truncation keeps the tail of a longer earlier file from surviving.
    check(
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        path);
}

void PictureFolder::writePng(const std::string& relative, const QImage& image) {
    const QString path = prepare(relative);
    QImageWriter writer(path, "png");
    check(writer.write(image), path);
}

void PictureFolder::writeIcon(const std::string& relative, const QImage& image) {
    const QString path = prepare(relative);
    QImageWriter writer(path, "ico");
    // Rendered pictures carry premultiplied colours; the conversion gives the writer plain colour
    // and alpha.
    check(writer.write(image.convertToFormat(QImage::Format_ARGB32)), path);
}

void PictureFolder::copyFile(const std::string& relative, const std::filesystem::path& source) {
    const QString path = prepare(relative);
    std::error_code error;
    std::filesystem::copy_file(source, std::filesystem::path(path.toStdString()),
                               std::filesystem::copy_options::overwrite_existing, error);
    // Overwriting is allowed, so a repeated run does not fail on files already in place.
    check(!error, path);
}

}  // namespace kiv
