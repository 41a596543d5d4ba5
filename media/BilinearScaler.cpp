/*
 * Resizes three-byte pixels by blending four source neighbours per output pixel. configure turns
 * the sizes into one table entry per output column and row, and scale walks those tables for each
 * picture. Until configure succeeds the output height is 0, so scale writes nothing.
 */
#include "media/BilinearScaler.h"

namespace kiv {

namespace {
constexpr std::int32_t kOne = 32768;
}

void BilinearScaler::fill(std::vector<Sample>& samples, int source, int output, int unit) {
    samples.resize(static_cast<std::size_t>(output));
    // Dividing by output, not output - 1, keeps the last sample short of the last source pixel:
    // source 4 and output 2 give step 3 * 32768 / 2 = 49152, so j = 1 gets index 1 and weight
    // 16384, halfway to index 2.
    const std::int64_t step = (static_cast<std::int64_t>(source) - 1) * kOne / output;
    for (int j = 0; j < output; ++j) {
        const std::int64_t at = j * step;
        const auto index = static_cast<std::int32_t>(at >> 15);
        // Only a one-pixel source needs the clamp: its step is 0 and index + 1 would lie outside
        // the picture.
        const std::int32_t next = index + 1 < source ? index + 1 : index;
        samples[static_cast<std::size_t>(j)] = {index * unit, next * unit,
                                                static_cast<std::int32_t>(at & (kOne - 1))};
    }
}

bool BilinearScaler::configure(int sourceWidth, int sourceHeight, int outputWidth,
                               int outputHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
        // Zero sizes turn scale into a no-op and cannot equal a later valid request, which
        // therefore rebuilds the tables.
        sourceWidth_ = sourceHeight_ = outputWidth_ = outputHeight_ = 0;
        return false;
    }
    if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ &&
        outputWidth == outputWidth_ && outputHeight == outputHeight_)
        return true;
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    fill(columns_, sourceWidth, outputWidth, 3);
    fill(rows_, sourceHeight, outputHeight, 1);
    return true;
}

void BilinearScaler::scale(const std::uint8_t* source, std::ptrdiff_t sourceStride,
                           std::uint8_t* out, std::ptrdiff_t outStride) const {
    for (int i = 0; i < outputHeight_; ++i) {
        const Sample& row = rows_[static_cast<std::size_t>(i)];
        const std::uint8_t* upper = source + row.first * sourceStride;
        const std::uint8_t* lower = source + row.second * sourceStride;
        const std::int32_t wy = row.weight;
        std::uint8_t* o = out + i * outStride;
        for (const Sample& column : columns_) {
            // With wx = wy = 16384 each of the four weights is 8192, so neighbours 10, 20, 30 and
            // 40 give 25.
            const std::int32_t wx = column.weight;
            // Products of two 15-bit weights brought back to 15 bits; their sum stays ≤ 32768,
            // so a byte stays a byte.
            const std::int32_t w00 = ((kOne - wx) * (kOne - wy)) >> 15;
            const std::int32_t w01 = (wx * (kOne - wy)) >> 15;
            const std::int32_t w10 = ((kOne - wx) * wy) >> 15;
            const std::int32_t w11 = (wx * wy) >> 15;
            const std::uint8_t* a = upper + column.first;
            const std::uint8_t* b = upper + column.second;
            const std::uint8_t* c = lower + column.first;
            const std::uint8_t* d = lower + column.second;
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(
                    (a[k] * w00 + b[k] * w01 + c[k] * w10 + d[k] * w11) >> 15);
            o += 3;
        }
    }
}

}  // namespace kiv
