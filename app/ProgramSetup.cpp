/*
 * Prepares an existing application object: setUpApplication picks the locale and makes it the
 * default, loads Qt's translations for it, then sets the font families of the web engine's default
 * profile and chooses the web views' graphics. Fonts are matched against what the machine has, so
 * the settings name real families rather than generic ones.
 */
#include "app/ProgramSetup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "app/views/WebViewGraphics.h"

namespace kiv {
namespace {

// Covers Latin and Chinese in one face; the chat views' own style names it first too.
constexpr char kPreferredSans[] = "Noto Sans CJK SC";

// QFontInfo reports the family Qt really matched, not the one asked for; the hint steers the match
// when the generic name itself is no installed family.
QString matchedFamily(const char* generic, QFont::StyleHint hint) {
    QFont font(QString::fromLatin1(generic));
    font.setStyleHint(hint);
    return QFontInfo(font).family();
}

}  // namespace

void setUpApplication(QApplication& application) {
    const QLocale locale = programLocale(QLocale::system());
    QLocale::setDefault(locale);
    installQtTranslations(application, locale);
    useInstalledWebFonts();
    chooseWebViewGraphics();
}

QLocale programLocale(const QLocale& system) {
    // zh_TW passes through unchanged, while en_US, for one, becomes simplified Chinese for China.
    if (system.language() == QLocale::Chinese) return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

bool installQtTranslations(QApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application is the translator's parent, so one that failed to load would otherwise
        // stay in memory until the application goes.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString installedSansFamily() {
    if (QFontDatabase::hasFamily(QString::fromLatin1(kPreferredSans)))
        return QString::fromLatin1(kPreferredSans);
    return matchedFamily("sans-serif", QFont::SansSerif);
}

void useInstalledWebFonts() {
    QWebEngineSettings* settings = QWebEngineProfile::defaultProfile()->settings();
    const QString sans = installedSansFamily();
    settings->setFontFamily(QWebEngineSettings::StandardFont, sans);
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
    settings->setFontFamily(QWebEngineSettings::SerifFont, matchedFamily("serif", QFont::Serif));
    settings->setFontFamily(QWebEngineSettings::FixedFont,
                            matchedFamily("monospace", QFont::Monospace));
}

}  // namespace kiv
