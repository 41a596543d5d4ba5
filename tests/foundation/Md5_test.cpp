#include "foundation/Md5.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

TEST(Md5, MatchesTheReferenceDigests) {
    // The first four from the RFC 1321 test suite; the last two checked with Python's hashlib.
    const struct {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(1, '\0'), "93b885adfe0da089cdf634904fd59f71"},
        {utf8ToGbk("【系统】"), "61c74421ae8fa7d26d8b4a7e71fa3ba9"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.bytes), c.hex) << c.bytes;
}

}  // namespace
}  // namespace kiv
