/*
 * Decides where a relayed chat line is shown and turns the server's numeric answers into texts for
 * the user. Both placement functions ask the shared step first and apply their own whisper rule
 * only when it leaves the matter open. All functions work from their arguments alone, so calls
 * need no particular order.
 */
#include "chat/ChatRelays.h"

#include "chat/texts.h"
#include "foundation/HtmlEscape.h"

namespace kiv {
namespace {

// Shared steps: blocked and own lines are dropped, lines to the own user go private.
std::optional<RelayPlace> placeCommon(const RelayedChat& line, const RelayViewer& viewer) {
    // This test has to precede the target test: a blocked speaker's line to the own user would
    // otherwise still be shown as private.
    if (viewer.speakerBlocked || line.speakerId == viewer.userId) return RelayPlace::Nowhere;
    if (line.targetId == viewer.userId) return RelayPlace::Private;
    return std::nullopt;
}

}  // namespace

RelayPlace placePublicChatRelay(const RelayedChat& line, const RelayViewer& viewer) {
    if (const std::optional<RelayPlace> place = placeCommon(line, viewer)) return *place;
    // The right to see whispers plays no part here, so a whisper between two other members is
    // dropped even for a viewer who has it.
    return line.whisper ? RelayPlace::Nowhere : RelayPlace::Public;
}

RelayPlace placePrivateChatRelay(const RelayedChat& line, const RelayViewer& viewer) {
    if (const std::optional<RelayPlace> place = placeCommon(line, viewer)) return *place;
    return viewer.seesWhispers ? RelayPlace::Public : RelayPlace::Nowhere;
}

std::optional<ChatRefusal> describeChatRefusal(const ChatRefused& refused) {
    const std::int32_t userIdTo = idValue(refused.userIdTo);
    // There is no default case: an unlisted number falls through to the empty result below.
    switch (static_cast<ChatRefusalReason>(refused.reason)) {
        case ChatRefusalReason::PublicType:
            return ChatRefusal{std::string(chat_text::kRefusedPublicLevel), userIdTo, false};
        case ChatRefusalReason::PrivateType:
            return ChatRefusal{std::string(chat_text::kRefusedPrivateLevel), userIdTo, false};
        case ChatRefusalReason::TargetGone:
            return ChatRefusal{std::string(chat_text::kRefusedGone), userIdTo, true};
    }
    return std::nullopt;
}

std::optional<std::string> describeFunPhraseResult(std::int32_t result) {
    switch (static_cast<FunPhraseResult>(result)) {
        case FunPhraseResult::ToSelf:
            return std::string(chat_text::kPhraseToSelf);
        case FunPhraseResult::ReceiverGone:
            return std::string(chat_text::kPhraseReceiverGone);
        case FunPhraseResult::Delivered:
            break;
    }
    return std::nullopt;
}

DiceThrow describeDiceThrow(const DiceThrown& thrown) {
    std::string text(chat_text::kDiceSystem);
    // The prefix is markup, so the nickname is escaped here; a name "a<b" with id 7 reads
    // "a&lt;b(7)".
    appendEscapedHtml(text, thrown.nickname);
    text += "(" + std::to_string(idValue(thrown.throwerId)) + ")";
    text += chat_text::kDiceThrows;
    // The bold is closed so that it cannot run on into the dice and later lines.
    return {"<FONT STYLE=\"font: 10pt;margin-left:5px\"><b>" + text + "</b></FONT>", thrown.first,
            thrown.second};
}

}  // namespace kiv
