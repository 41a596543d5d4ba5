#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The one escape for text from outside that lands in markup, as element text or as an
// attribute value: & < > " ' become character references, so the text can neither close the
// attribute nor open a tag.
void appendEscapedHtml(std::string& out, std::string_view text);
std::string escapeHtml(std::string_view text);

}  // namespace kiv
