#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "foundation/DeploySettings.h"
#include "server/LoginKeys.h"
#include "server/MediaRelay.h"

// The media server's relay fed a run of datagrams from four endpoints: the registered
// publisher, the address granted the publisher's stream, another port of that address, and an
// address that was granted nothing. Each record: a byte naming the source (low two bits) and
// how far the clock moves (the rest, in 10 ms), two length bytes, then the datagram. Whatever
// the bytes, nothing may ever be sent to the address that was granted nothing, and the key
// reader takes the same bytes as a key text.
namespace {

constexpr std::int32_t kPublisherId = 10001;
constexpr std::uint32_t kGranted = 0x0100007F;
constexpr std::uint32_t kStranger = 0x0200007F;

struct Source {
    std::uint32_t address;
    std::uint16_t port;
};
constexpr Source kSources[] = {
    {kGranted, 5000}, {kGranted, 5001}, {kGranted, 5002}, {kStranger, 5003}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::MediaRelay relay(125000);
    kiv::MediaOutbox out([](std::span<const kiv::UdpDatagram> datagrams) {
        for (const kiv::UdpDatagram& datagram : datagrams)
            if (datagram.address == kStranger) std::abort();
    });
    kiv::Tick now = 1000;
    relay.addPublisher(kPublisherId, kSources[0].address, kSources[0].port, now);
    relay.grant(kPublisherId, kGranted, now);
    std::span<const std::uint8_t> input(data, size);
    while (input.size() >= 3) {
        const Source& source = kSources[input[0] & 3];
        now += static_cast<kiv::Tick>(input[0] >> 2) * 10;
        const std::size_t length =
            std::min<std::size_t>(input[1] | input[2] << 8, input.size() - 3);
        const auto datagram = input.subspan(3, length);
        relay.receive(source.address, source.port, datagram, now, out);
        (void)kiv::LoginKeys::fromMediaKeyText(
            std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size()),
            kiv::deploy_defaults::kScrambleKey);
        relay.askForLosses(now, out);
        if ((input[0] >> 2) == 63) relay.sweep(now);
        input = input.subspan(3 + length);
    }
    return 0;
}
