#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/MediaMessages.h"

// Every registration and subscription message, as the media server and the clients read them;
// what is read builds again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    if (const auto r = kiv::readPublishRequest(datagram)) (void)kiv::buildPublishRequest(*r);
    if (const auto r = kiv::readReceiveRequest(datagram)) (void)kiv::buildReceiveRequest(*r);
    if (const auto a = kiv::readPublishAnswer(datagram)) (void)kiv::buildPublishAnswer(*a);
    if (const auto a = kiv::readReceiveAnswer(datagram)) (void)kiv::buildReceiveAnswer(*a);
    if (const auto s = kiv::readSubscribeRequest(datagram)) (void)kiv::buildSubscribeRequest(*s);
    if (const auto u = kiv::readUnsubscribeRequest(datagram))
        (void)kiv::buildUnsubscribeRequest(*u);
    return 0;
}
