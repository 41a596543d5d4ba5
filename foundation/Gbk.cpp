#include "foundation/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kiv {
namespace {

// One iconv descriptor per direction and thread: opening one costs far more than a short
// conversion, and a descriptor keeps shift state, so it cannot be shared between threads.
class Converter {
public:
    using SkipLength = size_t (*)(const unsigned char* bad, size_t available);

    Converter(const char* to, const char* from, SkipLength skipLength)
        : cd_(iconv_open(to, from)), skipLength_(skipLength) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; an unconvertible or truncated sequence costs `skip` input bytes and
    // becomes `replacement`.
    std::string convert(std::string_view in, std::string_view replacement) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[512];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL: drop one whole character's worth of input and mark it.
            const size_t skip = skipLength_(reinterpret_cast<const unsigned char*>(src), srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
        }
        return out;
    }

private:
    iconv_t cd_;
    SkipLength skipLength_;
};

size_t singleByte(const unsigned char*, size_t) {
    return 1;
}

// A broken UTF-8 sequence is dropped with the continuation bytes that follow its lead byte, so
// that one bad character gives one replacement.
size_t utf8SequenceLength(const unsigned char* bad, size_t available) {
    size_t length = 1;
    while (length < available && length < 4 && (bad[length] & 0xC0) == 0x80) ++length;
    return length;
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return std::string(gbk);
    thread_local Converter toUtf8("UTF-8", "GBK", singleByte);
    return toUtf8.convert(gbk, "\xEF\xBF\xBD");
}

std::string utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    thread_local Converter fromUtf8("GBK", "UTF-8", utf8SequenceLength);
    return fromUtf8.convert(utf8, "?");
}

}  // namespace kiv
