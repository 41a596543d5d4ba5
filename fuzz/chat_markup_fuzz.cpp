/*
 * Feeds one text to the chat line builders as names, messages and picture paths. Besides crashes
 * it looks for two broken rules: masking must not lengthen a message, and userText must leave no
 * bracket or quote. The first input byte also supplies ids, counts and flags.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/ChatLines.h"
#include "chat/ChatMarkup.h"
#include "chat/WordFilter.h"

namespace {

// Text as element text must come out without any bracket or quote of its own.
void checkInert(std::string_view escapedName) {
    if (escapedName.find_first_of("<>\"'") != std::string_view::npos) __builtin_trap();
}

}  // namespace

// Input: one byte choosing where the split falls, then a filter expression and a text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // Capped because substr throws past the end: a first byte of 200 with 50 bytes after it makes
    // all 50 the expression and leaves the text empty.
    const std::size_t split = std::min<std::size_t>(data[0], input.size());
    const std::string_view expression = input.substr(0, split);
    const std::string_view text = input.substr(split);

    // Stand-alone callbacks: text passes through unchanged, and the path check answers by length
    // parity, so both answers occur without touching a file.
    kiv::ChatLines lines([](std::string_view t) { return std::string(t); },
                         [](const std::string& path) { return path.size() % 2 == 0; });
    lines.setResPath("/res/");
    lines.setFilter(expression);

    const std::string masked = lines.messageMarkup(text);
    if (masked.size() > text.size()) __builtin_trap();

    checkInert(kiv::userText(data[0], text));
    kiv::ChatLineArgs chat;
    chat.speakerName = text;
    chat.targetName = text;
    chat.targetId = data[0];
    chat.font.name = text;
    chat.message = text;
    chat.speakerPicture = text;
    chat.targetPicture = text;
    lines.chatLine(chat);

    kiv::GiftLineArgs gift;
    gift.giverName = text;
    gift.receiverName = text;
    gift.unitText = text;
    gift.giftName = text;
    gift.giftPictureFile = text;
    gift.pictureCount = data[0];
    gift.anonymous = (data[0] & 1) != 0;
    lines.giftLine(gift);

    lines.enterLine(data[0], text);
    // The remainders keep the kinds within 0 to 5 here and 0 to 4 for the tip line.
    lines.systemLine(data[0] % 6, text, text, text);
    lines.tipLine(data[0] % 5, text);
    lines.labaLine(kiv::LabaLineArgs{data[0], text, text, text, text, data[0]});
    lines.giftMarquee(kiv::GiftMarqueeArgs{1, 2, data[0], text, text, text, text, text});

    kiv::LineParts parts;
    parts.parts.fill(text);
    parts.link2 = text;
    parts.link4 = text;
    kiv::buildLineWithBreak(text, parts);
    return 0;
}
