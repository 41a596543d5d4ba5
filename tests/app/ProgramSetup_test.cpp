// Qt's own texts in Chinese and the web views' fonts, as the client sets them up at start.
#include "app/ProgramSetup.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

#include "tests/app/GuiSupport.h"

namespace kiv {
namespace {

// One row of the locale table: the name of the system's locale going in and the name
// programLocale() must answer with.
struct LocaleCase {
    const char* system;
    const char* program;
};

class ProgramLocale : public ::testing::TestWithParam<LocaleCase> {};

// Names are compared rather than QLocale objects, so a failure prints both in readable form.
TEST_P(ProgramLocale, IsChineseAndKeepsTheSystemsChineseScript) {
    EXPECT_EQ(programLocale(QLocale(QString::fromLatin1(GetParam().system))).name(),
              QString::fromLatin1(GetParam().program));
}

// A system that is not Chinese, even the bare C locale, ends up with zh_CN. zh_TW stays as it is,
// which rules out an implementation that simply answers zh_CN to everything.
INSTANTIATE_TEST_SUITE_P(Systems, ProgramLocale,
                         ::testing::Values(LocaleCase{"en_US", "zh_CN"},
                                           LocaleCase{"de_DE", "zh_CN"}, LocaleCase{"C", "zh_CN"},
                                           LocaleCase{"zh_CN", "zh_CN"},
                                           LocaleCase{"zh_TW", "zh_TW"}));

TEST(ProgramSetup, StandardButtonsAndTheFontDialogSpeakChinese) {
    // Widgets can only be built once the application object exists, and the Chinese texts checked
    // below are in place by then.
    guiApplication();
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    const QFontDialog fonts;
    EXPECT_EQ(fonts.windowTitle(), QString::fromUtf8("选择字体"));
}

// The width of the same Latin text in each family, as the web engine lays it out.
QList<QVariant> widthsIn(const QStringList& families) {
    QWebEngineView view;
    QString body;
    for (const QString& family : families) {
        // Each family gets one span followed by a line break, so the widths come back in the order
        // of `families`. The style attribute stands in double quotes, so a family name may carry
        // its own single quotes.
        body += QStringLiteral(
                    "<span style=\"font-size: 20px; font-family: %1\">Chat line iiii WWWW "
                    "123</span><br>")
                    .arg(family.toHtmlEscaped());
    }
    bool loaded = false;
    // The flag of loadFinished is ignored: a load that fails ends the wait as well.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
    view.setHtml(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"));
    // A page that does not finish in 20 seconds gives an empty list, which the caller's check of
    // the size turns into a failure.
    if (!waitUntil([&] { return loaded; }, 20000)) return {};
    // Empty until the script answers, which happens later from the event loop. With no answer in
    // time the function again returns an empty list.
    std::optional<QVariant> widths;
    view.page()->runJavaScript(
        QStringLiteral("[...document.querySelectorAll('span')].map(s => s.offsetWidth)"),
        [&widths](const QVariant& value) { widths = value; });
    waitUntil([&] { return widths.has_value(); }, 20000);
    return widths.value_or(QVariant()).toList();
}

TEST(ProgramSetup, AChatFamilyThisMachineLacksFallsBackToAnInstalledSansFace) {
    guiApplication();
    const QString sans = installedSansFamily();
    ASSERT_FALSE(sans.isEmpty());
    // Entries 0 and 1 are the families under test, entry 2 is the installed sans face they must
    // match, and entry 3 is the control.
    const QList<QVariant> widths =
        widthsIn({QString::fromUtf8("'宋体'"), QStringLiteral("'Sans Serif'"),
                  QLatin1Char('\'') + sans + QLatin1Char('\''), QStringLiteral("serif")});
    ASSERT_EQ(widths.size(), 4);
    // The serif face sets the same text to another width: the comparison can tell the faces apart.
    EXPECT_NE(widths[3].toInt(), widths[2].toInt());
    EXPECT_EQ(widths[0].toInt(), widths[2].toInt()) << "宋体 is not set in " << sans.toStdString();
    EXPECT_EQ(widths[1].toInt(), widths[2].toInt())
        << "Sans Serif is not set in " << sans.toStdString();
}

}  // namespace
}  // namespace kiv
