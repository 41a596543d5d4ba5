/*
 * Builds a quoted script literal by copying ordinary characters and writing the ones that could
 * break out of it as four-digit hexadecimal escapes.
 */
#include "app/views/JsString.h"

namespace kiv {

namespace {

bool needsUnicodeEscape(char16_t c) {
    return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == u'<' || c == u'>' ||
           c == u'\'' || c == u'"' || c == u'\\';
}

}  // namespace

QString jsStringLiteral(const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 16);
    out += u'\'';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!needsUnicodeEscape(c)) {
            out += qc;
            continue;
        }
        out += u"\\u";
        // Takes the highest four bits first: '<' is 0x003C, so the shifts 12, 8, 4 and 0 give the
        // digits 0, 0, 3 and c.
        for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(kHex[(c >> shift) & 0xF]);
    }
    out += u'\'';
    return out;
}

}  // namespace kiv
