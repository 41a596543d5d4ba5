/*
 * Pins the labels ipLocation gives to address text: 本机 for loopback, 局域网 for private and
 * link-local ranges, 未知 for the rest, malformed text included.
 */
#include "server/IpLocation.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(IpLocation, NamesLoopbackAndPrivateRangesAndNothingElse) {
    // Neighbours pin the range edges: 172.16 to 172.31 is private, 172.15 and 172.32 are not.
    const struct {
        std::string_view address;
        std::string_view location;
    } cases[] = {
        {"127.0.0.1", "本机"},
        {"127.255.255.254", "本机"},
        {"192.168.1.5", "局域网"},
        {"10.0.0.1", "局域网"},
        {"172.16.0.1", "局域网"},
        {"172.31.255.255", "局域网"},
        {"169.254.3.4", "局域网"},
        {"172.32.0.1", "未知"},
        {"172.15.255.255", "未知"},
        {"192.169.0.1", "未知"},
        {"8.8.8.8", "未知"},
        {"128.0.0.1", "未知"},
        {"", "未知"},
        {"localhost", "未知"},
        {"192.168.1", "未知"},
        {"192.168.1.256", "未知"},
        {"192.168.1.5 ", "未知"},
        {"127.0.0.1.127.0.0.1", "未知"},
    };
    for (const auto& c : cases) EXPECT_EQ(ipLocation(c.address), c.location) << c.address;
    // Overlong input must also end as unknown.
    EXPECT_EQ(ipLocation(std::string(100000, '1')), "未知");
}

}  // namespace
}  // namespace kiv
