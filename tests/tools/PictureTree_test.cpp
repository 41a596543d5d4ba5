// Runs kivpictures into a fresh folder and checks that everything the client's catalogues and
// line builders name is there, read back through the client's own readers.

#include <gtest/gtest.h>

#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "chat/ChatMarkup.h"
#include "chat/Emotion.h"
#include "chat/texts.h"
#include "foundation/IniFile.h"
#include "gifts/Gift.h"

namespace {

namespace fs = std::filesystem;

// The offscreen platform lets the Qt tool run without a display, and the quotes keep paths with
// spaces whole. The result is the raw status of std::system, so callers only compare it with 0.
int runTool(const fs::path& resources, const fs::path& output) {
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + KIV_PICTURES_TOOL +
                                "' '" + resources.string() + "' '" + output.string() +
                                "' 2>/dev/null";
    return std::system(command.c_str());
}

// A file that cannot be opened gives an empty string, which then fails the caller's search or
// count.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing or unreadable picture has an empty format and no frames, so checking the format also
// checks that the file exists.
struct Picture {
    QString format;
    QSize size;
    int frames = 0;
};

Picture readPicture(const fs::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    Picture picture{QString::fromLatin1(reader.format()), reader.size(), 0};
    while (!reader.read().isNull()) ++picture.frames;
    return picture;
}

// Each test runs in a process of its own, several at once: each gets its own folder.
fs::path uniqueTempFolder(const std::string& prefix) {
    // mkdtemp needs the six X at the end and overwrites them in place, hence the mutable string.
    std::string name = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name;
}

// The tool runs once for the whole suite. The tests share the resulting tree and only read it, so
// their order does not matter.
class PictureTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the parent folder exists at this point. The Picture folder inside it is left for
        // the tool to create.
        root_ = new fs::path(uniqueTempFolder("kivpictures_test") / "Picture");
        exitCode_ = runTool(KIV_RESOURCES, *root_);
    }
    static void TearDownTestSuite() {
        // The parent is the folder made by mkdtemp, so the whole tree goes with it.
        fs::remove_all(root_->parent_path());
        delete root_;
    }
    // A failed tool run stops each test here, before it can report a long list of absent pictures.
    void SetUp() override { ASSERT_EQ(exitCode_, 0); }

    static fs::path* root_;
    static int exitCode_;
};

fs::path* PictureTree::root_ = nullptr;
// Not 0, so that a run that never took place cannot pass for a success.
int PictureTree::exitCode_ = -1;

TEST_F(PictureTree, EveryFaceOfFaceXmlLoadsWithItsPictures) {
    // Faces are counted in the raw text, independently of TEmotion's own reading. The space after
    // the tag name keeps longer names that begin the same way out of the count.
    const std::string source = readText(fs::path(KIV_RESOURCES) / "Picture/Face/Face.xml");
    long faces = 0;
    for (std::size_t at = source.find("<FACE "); at != std::string::npos;
         at = source.find("<FACE ", at + 1))
        ++faces;
    const kiv::TEmotion emotion((*root_ / "Face").string());
    // Faces whose still bitmap is missing would have been dropped.
    EXPECT_EQ(static_cast<long>(emotion.images().size()), faces);
    // Set once a group whose name contains the hidden mark turns up, so the hidden faces are known
    // to be among those checked in this loop.
    bool sawInterest = false;
    for (const kiv::TEmotionGroup& group : emotion.groups()) {
        sawInterest |= group.name.find(kiv::TEmotion::kHiddenGroupMark) != std::string::npos;
        for (const kiv::TEmotionInfo& face : group.faces) {
            const Picture animated = readPicture(face.fileOrg);
            EXPECT_EQ(animated.format, "gif") << face.fileOrg;
            // With a single frame the face would not move.
            EXPECT_GE(animated.frames, 2) << face.fileOrg;
            const Picture still = readPicture(face.fileFixed);
            EXPECT_EQ(still.format, "bmp") << face.fileFixed;
            EXPECT_EQ(still.size, QSize(kiv::TEmotion::kImageSizePx, kiv::TEmotion::kImageSizePx));
        }
    }
    EXPECT_TRUE(sawInterest);
}

TEST_F(PictureTree, EveryGiftOfTheCatalogueHasBothPictures) {
    const kiv::TGift gifts(fs::path(KIV_PROGRAM_FOLDER) / "Gift.dat");
    // With an empty catalogue the loop below would check nothing and the test would still pass.
    ASSERT_GT(gifts.giftCount(), 0);
    for (int i = 0; i < gifts.giftCount(); ++i) {
        const kiv::GiftRecord* gift = gifts.giftAt(i);
        // The catalogue gives bare file names and the folder depends on the use: kivGive for the
        // panel's bitmap, Gift30 for the chat's GIF.
        const Picture panel = readPicture(*root_ / "kivGive" / gift->panelPicture);
        EXPECT_EQ(panel.format, "bmp") << gift->panelPicture;
        EXPECT_EQ(panel.size, QSize(35, 35)) << gift->panelPicture;
        const Picture chat = readPicture(*root_ / "Gift30" / gift->chatPicture);
        EXPECT_EQ(chat.format, "gif") << gift->chatPicture;
        EXPECT_EQ(chat.size, QSize(30, 30)) << gift->chatPicture;
    }
}

TEST_F(PictureTree, EveryLevelHasItsEntryAndListPictures) {
    // The keys of this section are the level names. Each one must have a GIF in Rate and a BMP in
    // Resource under the same name.
    const auto levels =
        kiv::IniFile::load(fs::path(KIV_RESOURCES) / "UserLevel.ini").keys("UserInRoom");
    ASSERT_FALSE(levels.empty());
    for (const std::string& level : levels) {
        EXPECT_EQ(readPicture(*root_ / "Rate" / (level + ".gif")).format, "gif") << level;
        EXPECT_EQ(readPicture(*root_ / "Resource" / (level + ".bmp")).format, "bmp") << level;
    }
}

TEST_F(PictureTree, FixedPicturesTheClientNamesExist) {
    const std::vector<fs::path> names = {
        fs::path("Resource") / std::string(kiv::chat_text::kDefaultHeadPicture),
        "Laba/laba.gif",
        "Laba/laba_0.gif",
        "Laba/LabaBk_1.gif",
        "Gift30/0507_1.gif",
        "ImgsHead16.bmp",
        "Resource/ImgsHead32.bmp",
        "Resource/ImgsMicType.bmp",
        "Resource/ImgsUserMng.bmp",
        "Resource/ImgsChatMng.bmp",
        "Resource/ForbidChat.bmp",
        "kivControl/0.png",
        "kivControl/Audio0.bmp",
        "kivControl/Audio1.bmp",
        "Resource/VideoBack.bmp"};
    // The format is not compared with the extension here. Being readable as some picture is
    // enough.
    for (const fs::path& name : names)
        EXPECT_FALSE(readPicture(*root_ / name).format.isEmpty()) << name;
    // Only the height is fixed; the width is left open.
    EXPECT_EQ(readPicture(*root_ / "Resource/ImgsHead32.bmp").size.height(), 32);
}

// The icon numbers have gaps: 3 and 8 to 11 are not asked for.
TEST_F(PictureTree, TheVideoPanelHasAnIconForEachOfItsButtons) {
    // One read, not readPicture's count of frames: Qt's icon reader never runs out of them.
    for (const int icon : {0, 1, 2, 4, 5, 6, 7, 12}) {
        const fs::path path = *root_ / "Resource" / "VideoRecv" / (std::to_string(icon) + ".ico");
        QImageReader reader(QString::fromStdString(path.string()));
        EXPECT_EQ(reader.format(), "ico") << icon;
        EXPECT_EQ(reader.read().size(), QSize(18, 18)) << icon;
    }
}

TEST_F(PictureTree, StyleSheetStylesEveryLineClass) {
    const std::string css = readText(*root_ / "style.css");
    // The leading dot makes this a search for the class selector. It shows that the selector
    // occurs, not what its rules say.
    for (const std::string_view lineClass :
         {kiv::kSystemMsg, kiv::kPublicMsg, kiv::kWhisperMsg, kiv::kLabaMsg, kiv::kGiveMsg,
          kiv::kAllGiftMsg, kiv::kInRoomMsg, kiv::kOutRoomMsg, kiv::kInterestMsg})
        EXPECT_NE(css.find("." + std::string(lineClass)), std::string::npos) << lineClass;
}

// Stands outside the fixture, which insists on a successful run. The output path lies in the same
// temporary folder, so whatever the tool wrote before stopping is removed too.
TEST(PictureTool, MissingSourcesStopTheBuild) {
    const fs::path output = uniqueTempFolder("kivpictures_missing");
    EXPECT_NE(runTool(output / "no_such_resources_folder", output / "Picture"), 0);
    fs::remove_all(output);
}

}  // namespace
