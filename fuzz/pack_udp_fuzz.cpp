// Feeds the reliable layer's receive path with datagrams from several senders in any order:
// fragments, acknowledgements, raw and malformed datagrams.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/ManualEventLoop.h"
#include "transport/uPackUdp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::ManualEventLoop loop;
    kiv::TPackUdp endpoint(loop);  // inactive: acknowledgements go nowhere
    endpoint.OnReceive = [](kiv::TPackUdp&, std::uint32_t, std::span<const std::uint8_t> message,
                            std::uint16_t) {
        volatile std::uint8_t sink = 0;
        for (const std::uint8_t byte : message) sink = sink ^ byte;  // touch every delivered byte
    };
    // Each datagram: one byte choosing the sender, two bytes of length, then the bytes.
    while (size >= 3) {
        const std::uint16_t port = static_cast<std::uint16_t>(4000 + data[0] % 4);
        const std::size_t length = std::min<std::size_t>(size - 3, data[1] | (data[2] << 8));
        endpoint.handleDatagram(0x0100007F, port, {data + 3, length});
        data += 3 + length;
        size -= 3 + length;
    }
    loop.advance(631000);  // the sweep frees what never completed
    return 0;
}
