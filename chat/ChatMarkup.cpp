/*
 * Builds the HTML of chat lines as plain strings, with no state kept between calls. The two public
 * line builders differ only in the final break and share one routine, which writes a div and hands
 * each of the seven parts to a span writer. Link targets travel unescaped until they are put into
 * the anchor's address, so callers must not escape them beforehand.
 */
#include "chat/ChatMarkup.h"

#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"

namespace kiv {

namespace {

// An empty text drops the link along with the span. The number must stay a single digit, because
// it becomes one character: 2 gives "part2".
void appendPart(std::string& out, int number, std::string_view text, std::string_view link) {
    if (text.empty()) return;
    out += "<span class=\"part";
    out += static_cast<char>('0' + number);
    out += "\">";
    link = trimBlanks(link);
    if (link.empty()) {
        out += text;
    } else {
        out += "<a href=\"";
        appendEscapedHtml(out, "link[");
        appendEscapedHtml(out, link);
        out += "]\">";
        out += text;
        out += "</a>";
    }
    out += "</span>";
}

std::string buildLine(std::string_view lineClass, const LineParts& line, bool withBreak) {
    // This is only an estimate to save reallocations; long links or escaped characters may exceed
    // it and the string then grows.
    std::size_t size = lineClass.size() + 32;
    for (const auto part : line.parts) size += part.size() + 64;
    std::string out;
    out.reserve(size);
    out += "<div class=\"";
    appendEscapedHtml(out, lineClass);
    out += "\">";
    for (int n = 1; n <= 7; ++n) {
        const std::string_view link = n == 2   ? line.link2
                                      : n == 4 ? line.link4
                                               : std::string_view{};
        appendPart(out, n, line.parts[static_cast<std::size_t>(n - 1)], link);
    }
    if (withBreak) out += "<BR>";
    out += "</div>";
    return out;
}

}  // namespace

std::string makeLink(LinkKind kind, std::string_view value) {
    // The enum value indexes the prefix table, so both must keep the same order.
    std::string link(kLinkPrefixes[static_cast<std::size_t>(kind)]);
    link += value;
    return link;
}

std::string memberLink(std::int32_t id) {
    return makeLink(LinkKind::UserInfo, std::to_string(id));
}

std::string userText(std::int32_t id, std::string_view name) {
    std::string text = escapeHtml(name);
    text += '(';
    text += std::to_string(id);
    text += ')';
    return text;
}

std::string imageTag(std::string_view file) {
    std::string tag = "<img src=\"";
    appendEscapedHtml(tag, file);
    tag += "\">";
    return tag;
}

std::string buildLine(std::string_view lineClass, const LineParts& line) {
    return buildLine(lineClass, line, false);
}

std::string buildLineWithBreak(std::string_view lineClass, const LineParts& line) {
    return buildLine(lineClass, line, true);
}

}  // namespace kiv
