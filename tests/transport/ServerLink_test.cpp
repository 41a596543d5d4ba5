/*
 * Checks what a full inbound queue gives up. Eight sealed records go over loopback UDP to a link
 * limited to four, whose rule lets only public chat lines be shed. Nothing is taken until all
 * eight are accounted for, so the shedding depends on arrival order alone.
 */
#include "transport/ServerLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/ManualEventLoop.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "tests/fakes/LoopbackUdp.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const TEncrypt kCipher("0123456789abcdef0123456789abcdef");

// Handed to the link as its mayShed rule; a record for which it returns false has to stay queued.
bool chatMayGo(std::span<const std::uint8_t> record) {
    return recordCommand(record) == cmd::kPublicChatLine;
}

// What the owner reads off the queue: "E" entered, "$" coins, "c<n>" chat line n.
std::string label(const Bytes& record) {
    switch (recordCommand(record)) {
        case cmd::kMemberEntered:
            return "E";
        case cmd::kCoinBalance:
            return "$";
        default:
            return "c" + std::to_string(RecordReader(record).getI32(8));
    }
}

TEST(ServerLink, PastItsLimitTheQueueShedsTheOldestRecordsTheRuleAllowsAndCountsThem) {
    ManualEventLoop loop;
    ServerLink link(loop, kCipher, {.records = 4, .mayShed = &chatMayGo});
    link.open();
    TPackUdp server(loop);
    server.setActive(true);

    std::int32_t chat = 0;
    for (const std::int32_t code :
         {cmd::kPublicChatLine, cmd::kMemberEntered, cmd::kPublicChatLine, cmd::kPublicChatLine,
          cmd::kPublicChatLine, cmd::kPublicChatLine, cmd::kCoinBalance, cmd::kPublicChatLine}) {
        Bytes record = newRecord(code, 40);
        // Numbers each chat line at offset 8, just after magic and code, so label() can tell which
        // ones survived.
        if (code == cmd::kPublicChatLine) RecordWriter(record).putI32(8, chat++);
        Bytes wire;
        sealRecord(kCipher, record, wire);
        server.send(loopbackAddress(), link.transport().boundPort(), wire);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With no reader yet, queued plus shed equals the records that have arrived.
    while (link.inboundLength() + link.shedRecords() < 8 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    EXPECT_EQ(link.inboundLength(), 4U);
    EXPECT_EQ(link.shedRecords(), 4U);
    const auto byCommand = link.shedByCommand();
    ASSERT_EQ(byCommand.size(), 1U);
    EXPECT_EQ(byCommand[0].code, cmd::kPublicChatLine);
    EXPECT_EQ(byCommand[0].records, 4U);
    std::vector<std::string> left;
    while (auto inbound = link.takeRecord()) left.push_back(label(inbound->record));
    // The queue first fills with c0 E c1 c2. Then c3 pushes out c0, c4 pushes out c1, $ pushes out
    // c2 and c5 pushes out c3, while E stays although it is older.
    EXPECT_EQ(left, (std::vector<std::string>{"E", "c4", "$", "c5"}));
}

}  // namespace
}  // namespace kiv
