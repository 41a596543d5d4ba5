#pragma once

#include <QLocale>
#include <QString>

class QApplication;

namespace kiv {

// What the application object needs before the first window: Qt's own texts in the program's
// language, the web views' fonts and their graphics.
void setUpApplication(QApplication& application);

// The program speaks Chinese: the system's locale when that is a Chinese one (zh_TW keeps its
// script), simplified Chinese otherwise.
QLocale programLocale(const QLocale& system);

// Loads Qt's translations (standard buttons, the font and file dialogs) for `locale` from
// Qt's translation folder; false when they are not installed.
bool installQtTranslations(QApplication& application, const QLocale& locale);

// Gives the web engine installed families for its default, sans-serif and serif fonts, so that
// a chat line naming a family this machine lacks ("宋体", Qt's "Sans Serif") falls back to a
// sans face that has both Latin and Chinese letters, not to the engine's serif default. The
// families come from fontconfig through Qt's font matching.
void useInstalledWebFonts();

// The installed family that stands in for sans-serif text.
QString installedSansFamily();

}  // namespace kiv
