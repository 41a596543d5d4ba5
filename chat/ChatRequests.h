#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chat/ChatRelays.h"
#include "transport/MessageEnvelope.h"

namespace kiv {

// A chat line as the room sends it.
struct ChatRequestArgs {
    std::int32_t userIdTo = 0;
    std::string_view nickNameTo;
    std::string_view imageFrom;
    std::string_view imageTo;
    std::string_view timeText;
    bool whisper = false;
    bool autoReply = false;
    std::int32_t totalPrice = 0;
    std::string_view fontName;
    std::int32_t fontSizePt = 0;
    std::uint32_t fontColour = 0;
    std::uint8_t fontStyles = 0;
    std::string_view html;  // UTF-8; goes out as GBK
};

struct ChatRequest {
    std::vector<std::uint8_t> record;
    bool cut = false;  // the line was longer than kMaxChatBytes and lost its end
};

inline constexpr std::size_t kMaxChatBytes = 1000;

// 19012: the fixed part, then the GBK line cut to kMaxChatBytes without splitting a
// double-byte character.
ChatRequest buildChatRequest(const SessionIdentity& identity, const ChatRequestArgs& line);
// The server's reading of 19012: the speaker's id from the header, his name left empty, the
// text as sent (GBK turned into UTF-8, markup kept). Nothing for a negative length; a length
// past the end or above kMaxChatBytes keeps what arrived within both.
std::optional<RelayedChat> readChatRequest(std::span<const std::uint8_t> record);
// 20022.
std::vector<std::uint8_t> buildFunPhraseRequest(const SessionIdentity& identity,
                                                std::int32_t userIdTo, std::int32_t phraseNo);
// 81041.
std::vector<std::uint8_t> buildDiceRequest(const SessionIdentity& identity,
                                           std::string_view nickName);

}  // namespace kiv
