/*
 * Checks the quoting of C++ text into JavaScript string literals in two ways. One test inspects
 * the literal's characters, and the other has the web engine evaluate it and compares the result
 * with the original text. Both share one list of awkward inputs.
 */
#include "app/views/JsString.h"

#include <gtest/gtest.h>

#include "app/views/TwqjWebView.h"
#include "tests/app/views/GuiTestSupport.h"

namespace kiv {
namespace {

const QString kHostileTexts[] = {
    QString(),
    QStringLiteral("plain"),
    QStringLiteral("it's \"quoted\""),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("line\nbreak\rand\ttab"),
    QStringLiteral("</script><script>x()</script>"),
    QString::fromUtf8("大家 \u2028 \u2029 end"),
    QStringLiteral("');document.title='x';('"),
    QString(QChar(0)) + QStringLiteral("nul"),
};

TEST(JsString, LiteralHoldsNoCharacterThatCouldEndIt) {
    for (const QString& text : kHostileTexts) {
        const QString literal = jsStringLiteral(text);
        // The outer quotes are removed first, since only characters between them could end the
        // literal early. For 'plain', 9 - 2 would be wrong: its 7 characters give mid(1, 5).
        const QString inside = literal.mid(1, literal.size() - 2);
        for (const QChar c : {QChar(u'\''), QChar(u'"'), QChar(u'\n'), QChar(u'\r'), QChar(u'<'),
                              QChar(0x2028), QChar(0x2029)}) {
            EXPECT_FALSE(inside.contains(c)) << literal.toStdString();
        }
        EXPECT_TRUE(literal.startsWith(u'\'') && literal.endsWith(u'\''));
    }
}

TEST(JsString, EvaluatesToTheSameTextInTheRealEngine) {
    // One view serves all the texts, so each literal is evaluated in the same page.
    TwqjWebView view;
    for (const QString& text : kHostileTexts) {
        const QVariant value = gui_test::evaluate(view, jsStringLiteral(text));
        EXPECT_EQ(value.toString(), text) << jsStringLiteral(text).toStdString();
    }
}

}  // namespace
}  // namespace kiv
