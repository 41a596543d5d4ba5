/*
 * Holds the command table against the codes and lengths the protocol lists. The tests walk lists
 * of codes and look each one up with findCommand, which gives a null pointer for a code it does
 * not know; length and direction of the entry are then checked. The code is streamed into the
 * checks, so a failure inside a loop names its culprit.
 */
#include "protocol/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

// The codes the room servers exchange with the client, as the protocol lists them per direction.
const std::vector<std::int32_t> kRoomRequests{
    10021, 10187, 19001, 19003, 19009, 19012, 19017, 19018, 19019, 19111, 20013, 20015, 20020,
    20022, 20091, 20092, 21098, 21099, 21105, 30001, 30011, 30021, 30031, 30033, 30035, 80001,
    80003, 80004, 80006, 80007, 80009, 80010, 80012, 80025, 80027, 81018, 81041, 81111};
// 20091, 20092, 21098 and 21099 stand in both lists, so their entries need a direction that is
// neither ToClient nor ToServer.
const std::vector<std::int32_t> kRoomMessages{
    8000,  8001,  8002,  8003,  8004,  8005,  8006,  8007,  8009,  8010,  8011,  8013,
    8014,  8016,  8028,  8033,  8034,  8035,  8041,  8098,  8888,  9005,  9013,  9014,
    9018,  9019,  9083,  9084,  10022, 10140, 11107, 19002, 19004, 19010, 19013, 19014,
    19015, 19020, 19112, 20016, 20017, 20021, 20023, 20031, 20090, 20091, 20092, 20097,
    20111, 20121, 20122, 20123, 20221, 21098, 21099, 21100, 21101, 21106, 30002, 30012,
    30032, 30034, 30036, 80002, 80005, 80008, 80011, 80013, 80026, 80040, 81020, 81112};

TEST(Commands, EveryRoomRequestIsKnownWithItsLength) {
    for (const std::int32_t code : kRoomRequests) {
        const CommandInfo* info = findCommand(code);
        // ASSERT leaves the test before a null entry is dereferenced.
        ASSERT_NE(info, nullptr) << code;
        EXPECT_NE(info->direction, Direction::ToClient) << code;
        EXPECT_GE(info->length, 16) << code;  // at least magic, code, own id and room id
    }
}

TEST(Commands, EveryRoomMessageIsKnownAsComingFromTheServer) {
    for (const std::int32_t code : kRoomMessages) {
        const CommandInfo* info = findCommand(code);
        ASSERT_NE(info, nullptr) << code;
        EXPECT_NE(info->direction, Direction::ToServer) << code;
    }
}

// Length and direction must match exactly here, whereas the room requests are held to a minimum of
// 16 bytes.
TEST(Commands, HallRequestsCarryTheirFixedLengths) {
    const struct {
        std::int32_t code;
        std::uint16_t length;
    } cases[] = {{10001, 586}, {10008, 75},  {11000, 75}, {11002, 32},
                 {10021, 32},  {19021, 125}, {20007, 34}, {20010, 119}};
    for (const auto& c : cases) {
        const CommandInfo* info = findCommand(c.code);
        ASSERT_NE(info, nullptr) << c.code;
        EXPECT_EQ(info->length, c.length) << c.code;
        EXPECT_EQ(info->direction, Direction::ToServer) << c.code;
    }
}

// 8008 lies in a gap between the known 8007 and 8009, so the lookup has to match exactly and not
// by range.
TEST(Commands, UnknownCodesAreNotFound) {
    for (const std::int32_t code : {-1, 0, 8008, 99999, 100000}) {
        EXPECT_EQ(findCommand(code), nullptr) << code;
    }
}

}  // namespace
}  // namespace kiv
