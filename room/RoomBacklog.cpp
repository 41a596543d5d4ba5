#include "room/RoomBacklog.h"

#include <algorithm>
#include <array>

#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// Sorted. Loudspeaker messages are not here: a member paid for each.
constexpr std::array kDisplayOnly = {
    cmd::kGiftBroadcast,  cmd::kDiceThrown,         cmd::kGameWin,
    cmd::kPublicChatLine, cmd::kFunPhraseDelivered, cmd::kPrivateChatLine,
};
static_assert(std::ranges::is_sorted(kDisplayOnly));

}  // namespace

bool mayShedRoomRecord(std::span<const std::uint8_t> record) {
    return std::ranges::binary_search(kDisplayOnly, recordCommand(record));
}

}  // namespace kiv
