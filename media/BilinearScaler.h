#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

// Bilinear scaling of 24-bit pictures in 15-bit fixed point: output column j samples source
// column j · ((source width − 1) · 32768 div output width) / 32768, rows likewise, and each
// output byte is the four neighbours' weighted sum shifted right by 15. The sampling tables
// are built when the sizes change, never per picture.
class BilinearScaler {
public:
    // False (and nothing set up) for a size that is not positive.
    bool configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

    // Strides in bytes; a negative output stride with `out` at the last row flips the rows.
    void scale(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* out,
               std::ptrdiff_t outStride) const;

    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }

private:
    struct Sample {
        std::int32_t first;   // byte offset of the left (or upper) neighbour
        std::int32_t second;  // of the right (or lower) one
        std::int32_t weight;  // of the second, 0..32767
    };

    static void fill(std::vector<Sample>& samples, int source, int output, int unit);

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::vector<Sample> columns_;
    std::vector<Sample> rows_;  // in source rows, not bytes
};

}  // namespace kiv
