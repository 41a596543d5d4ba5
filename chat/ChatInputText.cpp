/*
 * Reduces the chat editor's markup to the message that is sent. Three small scanners, each
 * returning a new string, drop line ends, replace tags that carry attributes and replace fixed
 * words. extractChatMessage() runs them in a fixed order, since the later steps rely on what the
 * earlier ones removed.
 */
#include "chat/ChatInputText.h"

#include <algorithm>
#include <cctype>

#include "chat/Emotion.h"
#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"

namespace kiv {

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // The subtraction is unsigned, so `at` must not exceed the text's size; both callers loop
    // below it.
    if (text.size() - at < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Every `opening` (any letter case) followed by anything but '>' up to a '>' becomes
// `replacement`; an opening without its '>' stays.
std::string replaceTags(std::string_view text, std::string_view opening,
                        std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (startsWithNoCase(text, at, opening)) {
            const std::size_t close = text.find('>', at + opening.size());
            if (close != std::string_view::npos) {
                out += replacement;
                at = close + 1;
                continue;
            }
        }
        // An unclosed opening is copied one character at a time, and the scan goes on right after
        // it.
        out += text[at++];
    }
    return out;
}

// Every exact `tag` (any letter case) becomes `replacement`.
std::string replaceWord(std::string_view text, std::string_view tag, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (startsWithNoCase(text, at, tag)) {
            out += replacement;
            at += tag.size();
            continue;
        }
        out += text[at++];
    }
    return out;
}

std::string removeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Only the pair is dropped; a lone carriage return or line feed stays.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            ++at;
            continue;
        }
        out += text[at];
    }
    return out;
}

}  // namespace

std::string extractChatMessage(std::string_view bodyHtml, const TEmotion* emotion) {
    std::string text = removeLineEnds(bodyHtml);
    text = replaceTags(text, "<BODY", "");
    // The blank in the pattern keeps longer tag names that begin with A from matching.
    text = replaceTags(text, "<A ", "");
    for (const std::string_view closing : {"</BODY>", "</P>", "</A>"}) {
        text = replaceWord(text, closing, "");
    }
    // Only the editor's own first paragraph, written in capitals, is dropped outright.
    if (text.starts_with("<P>")) text.erase(0, 3);
    if (text.starts_with("&nbsp;")) text.erase(0, 6);
    // Has to follow the removal of the first paragraph tag, or the message would start with a
    // break. Two paragraphs "Hi" and "there" end up as "Hi", one break, "there".
    text = replaceWord(text, "<P>", "<BR>");
    if (emotion != nullptr) text = emotion->codesFromImages(text);
    return std::string(trimBlanks(text));
}

}  // namespace kiv
