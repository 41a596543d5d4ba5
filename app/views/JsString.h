#pragma once

#include <QString>

namespace kiv {

// The text as a single-quoted JavaScript string literal that evaluates to exactly the text.
// Markup from the network goes into the page's scripts this way only, so no character of it
// can end the literal or the script: quotes, backslashes, line terminators (including
// U+2028 and U+2029), control characters and angle brackets are written as escapes.
QString jsStringLiteral(const QString& text);

}  // namespace kiv
