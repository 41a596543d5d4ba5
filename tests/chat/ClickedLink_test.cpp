/*
 * Checks how parseClickedLink splits a clicked address into a kind and a value, whatever text
 * precedes the link part, and how memberId then reads that value as a number. An address without a
 * complete, non-empty bracket part gives no link at all, whereas an unknown prefix still gives one
 * of kind Other.
 */
#include "chat/ClickedLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kiv {
namespace {

struct LinkCase {
    const char* name;
    std::string address;
    LinkKind kind;
    std::string value;
};

class ClickedLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ClickedLinkTest, RecognisesTheKindAndValue) {
    const std::optional<ClickedLink> link = parseClickedLink(GetParam().address);
    // A fatal assertion, because the lines below dereference the optional.
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, GetParam().kind);
    EXPECT_EQ(link->value, GetParam().value);
}

// The name field becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ClickedLinkTest,
    ::testing::Values(
        LinkCase{"Member", "link[UserInfo:1234]", LinkKind::UserInfo, "1234"},
        LinkCase{"ResolvedAgainstAFileBase", "file:///tmp/view/link[UserInfo:7]",
                 LinkKind::UserInfo, "7"},
        LinkCase{"RelativeWithAbout", "about:link[RoomID:88]", LinkKind::RoomId, "88"},
        LinkCase{"Pay", "link[Pay:]", LinkKind::Pay, ""},
        LinkCase{"PrivateVideo", "link[PriMic:5]", LinkKind::PriMic, "5"},
        LinkCase{"Flash", "link[PlayFlash:3]", LinkKind::PlayFlash, "3"},
        LinkCase{"BlanksAroundPrefixAndValue", "link[ RoomID: 9 ]", LinkKind::RoomId, "9"},
        LinkCase{"UnknownPrefix", "link[Other:12]", LinkKind::Other, "12"},
        LinkCase{"NoColon", "link[12]", LinkKind::Other, ""}),
    [](const ::testing::TestParamInfo<LinkCase>& caseInfo) { return caseInfo.param.name; });

TEST(ClickedLink, AddressesWithoutATargetAreNotOurs) {
    // Empty brackets are rejected, although a prefix with an empty value, as in the Pay case, is
    // accepted.
    for (const char* address :
         {"about:blank", "https://example.org/", "link[", "link[]", "file:///x/link[UserInfo:7"}) {
        EXPECT_FALSE(parseClickedLink(address).has_value()) << address;
    }
}

TEST(ClickedLink, MemberIdsAreWholeDecimalNumbers) {
    const auto idOf = [](const char* value) {
        return ClickedLink{LinkKind::UserInfo, value}.memberId();
    };
    EXPECT_EQ(idOf("42"), 42);
    EXPECT_EQ(idOf("-1"), -1);
    EXPECT_EQ(idOf(""), std::nullopt);
    EXPECT_EQ(idOf("12a"), std::nullopt);
    // Too large for a 32-bit integer: the result is no id, not a wrapped or clamped one.
    EXPECT_EQ(idOf("99999999999"), std::nullopt);
}

}  // namespace
}  // namespace kiv
