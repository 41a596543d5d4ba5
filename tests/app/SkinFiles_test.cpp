// The skins of resources/Skin on widgets of their own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include "tests/app/GuiSupport.h"

namespace kiv {
namespace {

// Gives bare file names without the folder, which is the form readSkin() takes.
QStringList skinFiles() {
    return QDir(QStringLiteral(KIV_SOURCE_DIR "/resources/Skin"))
        .entryList({QStringLiteral("*.skn")});
}

// A file that cannot be opened gives an empty string and no failure of its own.
QString readSkin(const QString& file) {
    QFile skin(QStringLiteral(KIV_SOURCE_DIR "/resources/Skin/") + file);
    return skin.open(QIODevice::ReadOnly) ? QString::fromUtf8(skin.readAll()) : QString();
}

TEST(SkinFiles, EverySkinDrawsABorderAroundPopupMenus) {
    guiApplication();
    // The style sheet belongs to the whole application, so the one in force is kept here and put
    // back after the last skin.
    const QString before = qApp->styleSheet();
    // Without this an empty or misplaced folder would let the loop pass without looking at a skin.
    ASSERT_GE(skinFiles().size(), 2);
    for (const QString& file : skinFiles()) {
        qApp->setStyleSheet(readSkin(file));
        QMenu menu;
        menu.addAction(QStringLiteral("查看资料"));
        menu.addAction(QStringLiteral("设置皮肤"));
        // The menu is never shown, so it has to be polished by hand for the skin to take effect
        // before its size is worked out.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage picture = menu.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        // Halfway down, the row of pixels crosses the left and right borders well away from the
        // corners.
        const int middle = picture.height() / 2;
        // The outermost column is the border; the next one is the menu's own background.
        EXPECT_NE(picture.pixel(0, middle), picture.pixel(1, middle)) << file.toStdString();
        EXPECT_NE(picture.pixel(picture.width() - 1, middle),
                  picture.pixel(picture.width() - 2, middle))
            << file.toStdString();
    }
    qApp->setStyleSheet(before);
}

}  // namespace
}  // namespace kiv
