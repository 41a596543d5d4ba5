// kivpictures: renders the program folder's Picture/ tree from the reviewable sources in
// resources/ (Face.xml with an emoji per face, gifts.tsv, Picture/emoji.tsv, UserLevel.ini)
// and the installed colour emoji font, and copies Face.xml and style.css beside them.
// Runs without a display.

#include <QGuiApplication>
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/kivpictures/EmojiPainter.h"
#include "tools/kivpictures/PictureFolder.h"
#include "tools/kivpictures/PictureSet.h"
#include "tools/kivpictures/PictureSources.h"

namespace {

void render(const std::filesystem::path& resources, const std::filesystem::path& output) {
    const std::filesystem::path pictures = resources / "Picture";
    const kiv::EmojiTable emoji = kiv::readEmojiTable(pictures / "emoji.tsv");
    kiv::EmojiPainter painter;
    kiv::PictureFolder folder(output);
    kiv::PictureSet set(painter, folder);
    set.writeEmoticons(kiv::readEmoticons(pictures / "Face" / "Face.xml"));
    set.writeGifts(kiv::readGifts(resources / "gifts.tsv", emoji));
    set.writeLevels(kiv::readLevelNames(resources / "UserLevel.ini"), emoji);
    set.writeStrips();
    set.writeLoudspeaker();
    set.writeVideoPanel();
    folder.copyFile("Face/Face.xml", pictures / "Face" / "Face.xml");
    folder.copyFile("style.css", pictures / "style.css");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kivpictures <resources folder> <Picture folder>\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    try {
        render(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "kivpictures: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
