#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ChatMessages.h"
#include "protocol/RoomMessages.h"

// Every reader of a room message, the client's and the server's, on the same bytes; what the
// server reads of a chat line must build again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> record(data, size);
    if (const auto line = kiv::readChatRequest(record)) (void)kiv::buildPublicChatRelay(*line);
    (void)kiv::readFunPhraseRequest(record);
    (void)kiv::readJoinRequest(record);
    (void)kiv::readJoinAnswer(record);
    (void)kiv::readMemberEntered(record);
    (void)kiv::readMemberEnteredNotice(record);
    (void)kiv::readMemberLeft(record);
    (void)kiv::readMemberLeftNotice(record);
    (void)kiv::buildMemberList(kiv::readMemberList(record));
    (void)kiv::readMemberInfoRequest(record);
    (void)kiv::buildMemberInfoAnswer(kiv::readMemberInfoAnswer(record));
    (void)kiv::readBookmarkAnswer(record);
    (void)kiv::readAccountFigures(record);
    (void)kiv::readCoinBalance(record);
    (void)kiv::readCoinBalanceChange(record);
    (void)kiv::readScoreIncrement(record);
    (void)kiv::readForcedExit(record);
    (void)kiv::readSystemAnnouncement(record);
    (void)kiv::readRestartNotice(record);
    (void)kiv::readMemberKicked(record);
    return 0;
}
