#pragma once

#include <string>
#include <string_view>

namespace kiv {

class TEmotion;

// The message that travels to the room, reduced from the chat editor's body markup: the body,
// paragraph and anchor tags go, paragraphs after the first become "<BR>", a leading
// non-breaking space goes, and emoticon pictures turn back into their codes. Other markup
// (line breaks, escaped characters, other images) stays; the receiving side cleans it.
// Without a catalogue pictures stay pictures.
std::string extractChatMessage(std::string_view bodyHtml, const TEmotion* emotion);

}  // namespace kiv
