#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv {

// The control panel's mic menu as the own rights and the room allow it.
struct MicMenuEntry {
    std::string_view caption;
    std::uint8_t kind = 0;  // what the entry asks for; 0 leaves the mic
    bool enabled = true;
    bool visible = true;
    bool separatorBefore = false;
};

inline constexpr std::int16_t kFeeMicBarredRoomKind = 8;

// In menu order. Entry i of the first six is enabled exactly when bit i of `micRights` is set;
// the friends-only private mic is never shown; rooms of kind 8 offer no guest fee mic.
std::array<MicMenuEntry, 7> micMenu(std::int32_t micRights, std::int16_t roomKind);

// The control panel's switch that allows the own audio to be sent. The panel starts off, as the
// room's own audio switch does, so nothing is heard until the user switches it on.
class AudioSendSwitch {
public:
    bool on() const { return on_; }
    // A click; the new state, which the room passes to the sender.
    bool toggle() { return on_ = !on_; }

private:
    bool on_ = false;
};

}  // namespace kiv
