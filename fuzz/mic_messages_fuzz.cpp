/*
 * Runs the mic message readers and passes most of their results straight to the matching builders.
 * Nothing is compared, so a failure shows only as a crash, an escaping exception or a sanitizer
 * report. Readers must therefore return something buildable for input of any length, including
 * none.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/MicMessages.h"

// Every reader of a mic message, the client's and the server's, on the same bytes; what was read
// must build again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A view without a copy: a reader that goes past its end leaves the fuzzer's own buffer, where
    // a sanitizer can see it.
    const std::span<const std::uint8_t> record(data, size);
    // This reader gives just the session identity, which the four request builders below take
    // beside their own fields; the reorder request is built without one.
    const kiv::SessionIdentity identity = kiv::readLeaveMicRequest(record);
    (void)kiv::buildMicRequest(identity, kiv::readMicRequest(record));
    (void)kiv::buildPutOnMicRequest(identity, kiv::readPutOnMicRequest(record));
    (void)kiv::buildForceOffMicRequest(identity, kiv::readForceOffMicRequest(record));
    (void)kiv::buildAddMicTimeRequest(identity, kiv::readAddMicTimeRequest(record));
    (void)kiv::buildReorderMicQueueRequest(kiv::readReorderMicQueueRequest(record));
    (void)kiv::buildMicList(kiv::readMicList(record));
    (void)kiv::buildEntryMicList(kiv::readEntryMicList(record));
    (void)kiv::buildMicQueuePositions(kiv::readMicQueuePositions(record));
    (void)kiv::buildMicTaken(kiv::readMicTaken(record));
    (void)kiv::buildMicLeft(kiv::readMicLeft(record));
    (void)kiv::buildMicTimeAdded(kiv::readMicTimeAdded(record));
    (void)kiv::buildMicQueueReordered(kiv::readMicQueueReordered(record));
    (void)kiv::buildVideoClosed(kiv::readVideoClosed(record));
    (void)kiv::buildSendingGranted(kiv::readSendingGranted(record));
    (void)kiv::buildMicRequestAnswer(kiv::readMicRequestAnswer(record));
    (void)kiv::readForceOffMicAnswer(record);
    (void)kiv::readPutOnMicAnswer(record);
    (void)kiv::readAddMicTimeAnswer(record);
    (void)kiv::readReorderMicQueueAnswer(record);
    return 0;
}
