#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <vector>

namespace kiv {

// The one application object of the GUI tests, created on first use.
void guiApplication();

// Runs the Qt event loop until `done` holds or `deadlineMs` pass; the result of `done`.
bool waitUntil(const std::function<bool()>& done, int deadlineMs = 5000);

// A fresh, empty folder standing in for the program folder; removed with what it holds when
// the test that asked for it ends.
std::filesystem::path freshFolder(const char* name);
// Removes the fresh folders made outside any test; the last thing a test program does.
void removeFreshFolders();

// Where the tests leave screenshots: KIV_SCREENSHOT_DIR, or nowhere when it is not set.
void saveScreenshot(class QWidget& widget, const char* fileName);

// Writes the window into docs/screenshots when KIV_DOC_SCREENSHOTS is set.
void saveDocScreenshot(QWidget& window, const char* fileName);

// Answers every modal message box that opens while it lives with `button`, keeping what each
// one said as "caption|text".
class ModalAnswerer final : public QObject {
public:
    explicit ModalAnswerer(int button);

    std::vector<QString> seen;

private:
    void answer();

    int button_;
    QTimer poll_;
};

// Picks one item of the next popup menu (none: -1), keeping each item's text and check mark.
class MenuChooser final : public QObject {
public:
    explicit MenuChooser(int item);

    QStringList items;
    QList<bool> checked;

private:
    void choose();

    int item_;
    QTimer poll_;
};

}  // namespace kiv
