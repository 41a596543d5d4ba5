/*
 * Gives the same bytes to several record readers in turn and passes most results on to the code
 * that prepares them for display. Nothing is compared, so only a crash or a sanitizer report
 * counts as a finding.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "chat/ChatRelays.h"
#include "chat/DiceMarkup.h"

// Every chat message the room server sends, read and shown from the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> record(data, size);
    const kiv::RelayViewer viewer{1001, false, true};
    if (const auto line = kiv::readPublicChatRelay(record))
        kiv::placePublicChatRelay(*line, viewer);
    if (const auto line = kiv::readPrivateChatRelay(record))
        kiv::placePrivateChatRelay(*line, viewer);
    // These readers return a plain value for any record, even an empty one.
    kiv::describeChatRefusal(kiv::readChatRefused(record));
    kiv::describeFunPhraseResult(kiv::readFunPhraseAnswer(record).result);
    kiv::readFunPhraseDelivery(record);
    const kiv::DiceThrow dice = kiv::describeDiceThrow(kiv::readDiceThrown(record));
    kiv::diceMarkup(dice.first, dice.second);
    return 0;
}
