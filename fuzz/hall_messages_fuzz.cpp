#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/HallMessages.h"

// Every parser of a hall message, client and server side, on the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> record(data, size);
    (void)kiv::readHallHeader(record);
    (void)kiv::readRoomHeader(record);
    (void)kiv::readRegisterRequest(record);
    (void)kiv::readRegisterAnswer(record);
    (void)kiv::readProbeAnswer(record);
    (void)kiv::readLoginRequest(record);
    (void)kiv::readLoginAnswer(record);
    (void)kiv::readLogoutInstanceKey(record);
    (void)kiv::readRestartOrder(record);
    (void)kiv::readKeepAliveAnswer(record);
    (void)kiv::readProfileRequest(record);
    (void)kiv::readProfileAnswer(record);
    (void)kiv::readRoomQueryRoomId(record);
    (void)kiv::readRoomQueryAnswer(record);
    (void)kiv::readEnterRoomRequest(record);
    const kiv::EnterRoomAnswer answer = kiv::readEnterRoomAnswer(record);
    // What was parsed must build again.
    (void)kiv::buildEnterRoomAnswer(answer);
    return 0;
}
