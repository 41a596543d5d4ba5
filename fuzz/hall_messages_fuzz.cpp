#include <cstddef>
#include <cstdint>
#include <span>

#include "session/HallMessages.h"

// Every parser of a hall message, client and server side, on the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> record(data, size);
    (void)kiv::parseHallHeader(record);
    (void)kiv::parseRoomHeader(record);
    (void)kiv::parseRegisterRequest(record);
    (void)kiv::parseRegisterAnswer(record);
    (void)kiv::parseProbeAnswer(record);
    (void)kiv::parseLoginRequest(record);
    (void)kiv::parseLoginAnswer(record);
    (void)kiv::parseLogoutInstanceKey(record);
    (void)kiv::parseRestartOrder(record);
    (void)kiv::parseKeepAliveAnswer(record);
    (void)kiv::parseProfileRequest(record);
    (void)kiv::parseProfileAnswer(record);
    (void)kiv::parseRoomQueryRoomId(record);
    (void)kiv::parseRoomQueryAnswer(record);
    (void)kiv::parseEnterRoomRequest(record);
    const kiv::EnterRoomAnswer answer = kiv::parseEnterRoomAnswer(record);
    // What was parsed must build again.
    (void)kiv::buildEnterRoomAnswer(answer);
    return 0;
}
