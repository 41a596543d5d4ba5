/*
 * Runs a table of texts through escapeHtml: angle brackets, ampersands and both kinds of quote
 * become entities, Chinese text passes unchanged, and text that is already escaped is escaped once
 * more.
 */
#include "foundation/HtmlEscape.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(HtmlEscape, EscapesEveryCharacterThatCanOpenMarkupOrEndAnAttribute) {
    const struct {
        std::string_view text;
        std::string_view escaped;
    } cases[] = {
        {"", ""},
        {"欢乐大厅", "欢乐大厅"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"&lt;", "&amp;lt;"},
        {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {"\" onmouseover=\"", "&quot; onmouseover=&quot;"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeHtml(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace kiv
