#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <vector>

namespace kiv {

// A small GIF89a encoder: every frame shares one global palette of at most 255 colours plus
// one transparent entry (pixels with alpha below half), frames are LZW-coded full images, and
// an animation may carry the NETSCAPE extension so that viewers loop it forever. Qt reads GIF
// but cannot write it, and the chat's emoticons and gifts are GIF files.
class GifWriter {
public:
    inline static constexpr int kTransparentIndex = 0;
    inline static constexpr int kMaxColours = 255;

    // Frames smaller or larger than the first are scaled to its size.
    void addFrame(const QImage& frame, int delayCentiseconds);
    void setLooping(bool looping) { looping_ = looping; }

    // The whole file; empty when no frame was added.
    QByteArray encode() const;

private:
    struct Frame {
        QImage image;
        int delayCentiseconds = 0;
    };

    std::vector<QRgb> palette() const;
    void writeHeader(QByteArray& out, const std::vector<QRgb>& colours) const;
    static void writeFrame(QByteArray& out, const Frame& frame, const std::vector<QRgb>& colours);

    std::vector<Frame> frames_;
    bool looping_ = false;
};

}  // namespace kiv
