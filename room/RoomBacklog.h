#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv {

// How many records a room's inbound queue holds before it sheds. The chat views keep their
// last 150 and 200 rows, so chat lines queued beyond a few hundred would scroll out of sight as
// soon as they were shown; the rest of the 500 leaves room for the membership, mic and account
// records of the same rush, which are never shed.
inline constexpr std::size_t kRoomInboundLimit = 500;

// Whether a room record may be shed when the room falls behind: display-only lines that
// change no state (chat relays, fun phrases, dice, other rooms' gifts, game wins). Membership,
// mic, account, administration and session records are always kept.
bool mayShedRoomRecord(std::span<const std::uint8_t> record);

}  // namespace kiv
