/*
 * Frames are collected first and encoded in one go, because the single colour table must be known
 * before the header is written. encode() builds the palette from the opaque pixels of all frames,
 * writes the header and table, then maps each frame to palette indices and packs them as LZW
 * codes. Header, index mapping and code width all derive from that palette and must be given the
 * same one. Index 0 is kept for transparency, so colour searches begin at 1.
 */
#include "tools/kivpictures/GifWriter.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

namespace kiv {

namespace {

// GIF codes are at most 12 bits wide, so this is the last code the table can hold.
constexpr int kMaxCode = 4095;
constexpr int kBlockBytes = 255;
constexpr int kOpaqueAlpha = 128;

// GIF stores 16-bit numbers low byte first: 300 becomes 2C 01.
void putU16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void putByte(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
}

// Bits of the smallest power-of-two table holding this many entries (at least 2 bits, as the
// LZW minimum code size may not be below 2).
int tableBits(std::size_t entries) {
    int bits = 2;
    while ((std::size_t{1} << bits) < entries) ++bits;
    return bits;
}

bool isOpaque(QRgb pixel) {
    return qAlpha(pixel) >= kOpaqueAlpha;
}

// Exact colours when they fit; otherwise the most frequent cells of a 4-bit-per-channel grid,
// each as the mean of the colours that fell into it.
std::vector<QRgb> popularColours(const std::map<QRgb, std::int64_t>& counts) {
    std::vector<QRgb> colours;
    if (counts.size() <= GifWriter::kMaxColours) {
        for (const auto& [rgb, count] : counts) colours.push_back(rgb);
        return colours;
    }
    struct Cell {
        std::int64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::unordered_map<int, Cell> cells;
    for (const auto& [rgb, count] : counts) {
        // The upper four bits of each channel form a 12-bit key: (200, 100, 50) gives 12, 6 and 3,
        // so it lands in cell 0xC63.
        Cell& cell = cells[((qRed(rgb) >> 4) << 8) | ((qGreen(rgb) >> 4) << 4) | (qBlue(rgb) >> 4)];
        // Sums are weighted by pixel count, so a cell's mean leans towards its commonest shade.
        // Each counted colour occurs at least once, which keeps the later division away from zero.
        cell.count += count;
        cell.r += qRed(rgb) * count;
        cell.g += qGreen(rgb) * count;
        cell.b += qBlue(rgb) * count;
    }
    std::vector<Cell> ranked;
    for (const auto& [key, cell] : cells) ranked.push_back(cell);
    std::sort(ranked.begin(), ranked.end(),
              [](const Cell& a, const Cell& b) { return a.count > b.count; });
    ranked.resize(std::min<std::size_t>(ranked.size(), GifWriter::kMaxColours));
    for (const Cell& cell : ranked)
        colours.push_back(qRgb(static_cast<int>(cell.r / cell.count),
                               static_cast<int>(cell.g / cell.count),
                               static_cast<int>(cell.b / cell.count)));
    return colours;
}

// Searches by weighted squared distance, where green counts most and red least: a difference of 10
// costs 400 in green, 300 in blue and 200 in red. On a tie the lower index stays. The largest
// possible sum, 9 * 255 * 255 = 585225, fits an int.
int nearestIndex(QRgb pixel, const std::vector<QRgb>& colours) {
    int best = GifWriter::kTransparentIndex + 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = GifWriter::kTransparentIndex + 1; i < colours.size(); ++i) {
        const int dr = qRed(pixel) - qRed(colours[i]);
        const int dg = qGreen(pixel) - qGreen(colours[i]);
        const int db = qBlue(pixel) - qBlue(colours[i]);
        const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Yields one index per pixel, row by row. The scan lines are read as QRgb, which relies on the
// 32-bit format set in addFrame().
std::vector<std::uint8_t> indexedPixels(const QImage& image, const std::vector<QRgb>& colours) {
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(image.width() * image.height()));
    // Remembers the answer for each colour, so the palette is searched once per distinct colour of
    // the frame and not once per pixel.
    QHash<QRgb, std::uint8_t> known;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (!isOpaque(pixel)) {
                indices.push_back(GifWriter::kTransparentIndex);
                continue;
            }
            const QRgb rgb = pixel | 0xFF000000u;
            auto found = known.constFind(rgb);
            if (found == known.cend())
                found = known.insert(rgb, static_cast<std::uint8_t>(nearestIndex(rgb, colours)));
            indices.push_back(*found);
        }
    }
    return indices;
}

// Packs codes least significant bit first into the 255-byte sub-blocks of a GIF image.
class CodeStream {
public:
    explicit CodeStream(QByteArray& out) : out_(out) {}

    // Fewer than 8 bits stay behind after each call, so with codes of up to 12 bits the buffer
    // never holds more than 19. Putting 4, 1 and 6 at 3 bits each makes 0x18C: byte 0x8C goes out
    // and a single 1 bit waits.
    void put(int code, int bits) {
        buffer_ |= static_cast<std::uint32_t>(code) << bitCount_;
        bitCount_ += bits;
        while (bitCount_ >= 8) {
            pushByte(static_cast<std::uint8_t>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // Pads the last byte with zero bits, writes the partial block and closes the data with a
    // zero-length block. Nothing may be put afterwards.
    void finish() {
        if (bitCount_ > 0) pushByte(static_cast<std::uint8_t>(buffer_ & 0xFF));
        flushBlock();
        putByte(out_, 0);
    }

private:
    void pushByte(std::uint8_t byte) {
        block_.append(static_cast<char>(byte));
        // A block's length is stored in one byte, so 255 is the most it can carry.
        if (block_.size() == kBlockBytes) flushBlock();
    }

    void flushBlock() {
        // An empty block would be written as length 0, which readers take as the end of the image
        // data.
        if (block_.isEmpty()) return;
        putByte(out_, static_cast<int>(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    QByteArray& out_;
    QByteArray block_;
    std::uint32_t buffer_ = 0;
    int bitCount_ = 0;
};

// LZW with a dictionary keyed by (prefix code, next index); the table restarts with a clear
// code when it is full.
void writeLzw(QByteArray& out, const std::vector<std::uint8_t>& indices, int minCodeSize) {
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    std::unordered_map<std::uint32_t, int> dictionary;
    int codeSize = minCodeSize + 1;
    // New strings are numbered after the end code, so with a minimum size of 2 the clear code is
    // 4, the end code 5 and the first string 6.
    int lastCode = endCode;
    CodeStream stream(out);
    stream.put(clearCode, codeSize);
    // Holds the code of the longest string matched so far; -1 means that no pixel has been read.
    int current = -1;
    for (const std::uint8_t index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        // The index takes the low 8 bits and the prefix code the bits above, so two different
        // pairs cannot share a key. Single pixels need no entry, as their index is already their
        // code.
        const std::uint32_t key = (static_cast<std::uint32_t>(current) << 8) | index;
        if (const auto found = dictionary.find(key); found != dictionary.end()) {
            current = found->second;
            continue;
        }
        stream.put(current, codeSize);
        dictionary.emplace(key, ++lastCode);
        // The width grows once the newest code no longer fits: starting at 3 bits, codes 6 and 7
        // change nothing and code 8 moves the stream to 4 bits. The reader widens by the same
        // count, so shifting this step would garble everything after it.
        if (lastCode >= (1 << codeSize)) ++codeSize;
        if (lastCode == kMaxCode) {
            // The clear code still goes out at the old width, because the reader resets its own
            // table and width only after reading it.
            stream.put(clearCode, codeSize);
            dictionary.clear();
            codeSize = minCodeSize + 1;
            lastCode = endCode;
        }
        // The pixel that broke the match was not part of the emitted string, so it starts the next
        // one.
        current = index;
    }
    // The last match has no following pixel to push it out.
    if (current >= 0) stream.put(current, codeSize);
    stream.put(clearCode, codeSize);
    stream.put(endCode, minCodeSize + 1);
    stream.finish();
}

}  // namespace

// The delay must fit 16 bits, so -5 becomes 0 and 70000 becomes 65535.
void GifWriter::addFrame(const QImage& frame, int delayCentiseconds) {
    QImage image = frame.convertToFormat(QImage::Format_ARGB32);
    if (!frames_.empty() && image.size() != frames_.front().image.size())
        image = image.scaled(frames_.front().image.size(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    frames_.push_back(Frame{image, std::clamp(delayCentiseconds, 0, 0xFFFF)});
}

// Alpha is forced to full before counting, so shades that differ only in opacity share one entry.
std::vector<QRgb> GifWriter::palette() const {
    std::map<QRgb, std::int64_t> counts;
    for (const Frame& frame : frames_) {
        for (int y = 0; y < frame.image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.image.constScanLine(y));
            for (int x = 0; x < frame.image.width(); ++x)
                if (isOpaque(line[x])) ++counts[line[x] | 0xFF000000u];
        }
    }
    std::vector<QRgb> colours{qRgb(0, 0, 0)};  // the transparent entry
    const std::vector<QRgb> popular = popularColours(counts);
    colours.insert(colours.end(), popular.begin(), popular.end());
    if (colours.size() == 1) colours.push_back(qRgb(0, 0, 0));
    return colours;
}

// Needs at least one frame, which encode() makes sure of, since the first frame sets the size of
// the whole picture.
void GifWriter::writeHeader(QByteArray& out, const std::vector<QRgb>& colours) const {
    const QSize size = frames_.front().image.size();
    const int bits = tableBits(colours.size());
    out.append("GIF89a");
    putU16(out, size.width());
    putU16(out, size.height());
    // The low three bits hold the table's exponent minus one: with 256 colours the byte is 0x80 |
    // 0x70 | 7 = 0xF7.
    putByte(out, 0x80 | (7 << 4) | (bits - 1));  // global table, 8-bit colour resolution
    putByte(out, kTransparentIndex);
    putByte(out, 0);
    // The table is padded with black to the announced power of two; a shorter one would make
    // readers take the following bytes for colours.
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb rgb = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)]
                                                              : qRgb(0, 0, 0);
        putByte(out, qRed(rgb));
        putByte(out, qGreen(rgb));
        putByte(out, qBlue(rgb));
    }
    if (!looping_) return;
    out.append("\x21\xFF\x0B", 3);
    out.append("NETSCAPE2.0");
    // The explicit length keeps the zero bytes, at which a plain string append would stop.
    out.append("\x03\x01\x00\x00\x00", 5);  // loop count 0: forever
}

void GifWriter::writeFrame(QByteArray& out, const Frame& frame, const std::vector<QRgb>& colours) {
    out.append("\x21\xF9\x04", 3);
    putByte(out, (2 << 2) | 1);  // restore to background between frames; transparency on
    putU16(out, frame.delayCentiseconds);
    putByte(out, kTransparentIndex);
    putByte(out, 0);
    putByte(out, 0x2C);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, frame.image.width());
    putU16(out, frame.image.height());
    putByte(out, 0);  // no local table, not interlaced
    // Comes from the same colour count as the header's table, so every index lies below the clear
    // code.
    const int minCodeSize = tableBits(colours.size());
    putByte(out, minCodeSize);
    writeLzw(out, indexedPixels(frame.image, colours), minCodeSize);
}

QByteArray GifWriter::encode() const {
    if (frames_.empty()) return {};
    const std::vector<QRgb> colours = palette();
    QByteArray out;
    writeHeader(out, colours);
    for (const Frame& frame : frames_) writeFrame(out, frame, colours);
    putByte(out, 0x3B);
    return out;
}

}  // namespace kiv
