/*
 * Checks how a skin is chosen, loaded and remembered. TSetSkin reads the list in Skin/Skin.ini and
 * the index in Config.ini when it is built, loads the skin file that belongs to the index, and
 * writes the index back when it had to correct it or when selectSkin changes it. The tests
 * therefore lay out the folder first, then build the object, and read Config.ini afresh to see
 * what was saved.
 */
#include "session/SetSkin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/IniFile.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class SetSkinTest : public ::testing::Test {
protected:
    // The Skin folder exists even in tests that put nothing in it, so these cover missing files
    // and not a missing folder.
    SetSkinTest() { std::filesystem::create_directory(folder.path() / "Skin"); }

    void writeSkinList() const {
        // The order of the lines gives the index: Light is 0, Dark 1 and Blue 2. The colours
        // differ so that the loaded text tells which file was read.
        folder.writeFile("Skin/Skin.ini",
                         "[Skin]\nLight=light.skn\nDark=dark.skn\nBlue=blue.skn\n");
        folder.writeFile("Skin/light.skn", "#panel { background: white; }");
        folder.writeFile("Skin/dark.skn", "#panel { background: black; }");
        folder.writeFile("Skin/blue.skn", "#panel { background: blue; }");
    }
    void writeSkinIndex(const std::string& index) const {
        folder.writeFile("Config.ini", "[Set]\nSkinIndex=" + index + "\n");
    }
    int savedSkinIndex() const {
        // No test expects -99, so a missing key cannot pass for a saved index.
        return IniFile::load(folder.path() / "Config.ini").readInt("Set", "SkinIndex", -99);
    }

    TempFolder folder;
};

TEST_F(SetSkinTest, IndexBeyondTheListSelectsTheFirstSkinAndWritesItBack) {
    writeSkinList();
    writeSkinIndex("7");
    const TSetSkin skin(folder.path());
    EXPECT_EQ(skin.gSkinIndex(), 0);
    EXPECT_EQ(skin.gSkinData(), "#panel { background: white; }");
    EXPECT_EQ(savedSkinIndex(), 0);
}

TEST_F(SetSkinTest, StartsWithTheSkinConfigNames) {
    writeSkinList();
    writeSkinIndex("2");
    const TSetSkin skin(folder.path());
    EXPECT_EQ(skin.gSkinIndex(), 2);
    EXPECT_EQ(skin.gSkinData(), "#panel { background: blue; }");
}

TEST_F(SetSkinTest, ASkinsViewStyleSheetComesWithItAndGoesWithIt) {
    writeSkinList();
    // The style sheet is found by the skin file's base name: dark.css belongs to dark.skn, and
    // light.skn has none.
    folder.writeFile("Skin/dark.css", "body { background: black; }");
    writeSkinIndex("1");
    TSetSkin skin(folder.path());
    EXPECT_EQ(skin.viewStyleFile(), folder.path() / "Skin" / "dark.css");
    skin.selectSkin(0);
    EXPECT_TRUE(skin.viewStyleFile().empty());
    skin.selectSkin(1);
    EXPECT_EQ(skin.viewStyleFile(), folder.path() / "Skin" / "dark.css");
}

TEST_F(SetSkinTest, ListsTheSkinNames) {
    writeSkinList();
    const TSetSkin skin(folder.path());
    ASSERT_EQ(skin.skinCount(), 3);
    EXPECT_EQ(skin.skinName(0), "Light");
    EXPECT_EQ(skin.skinName(2), "Blue");
    EXPECT_EQ(skin.skinName(3), "");
    EXPECT_EQ(skin.skinName(-1), "");
}

TEST_F(SetSkinTest, SelectingWritesTheIndex) {
    writeSkinList();
    TSetSkin skin(folder.path());
    skin.selectSkin(1);
    EXPECT_EQ(skin.gSkinIndex(), 1);
    EXPECT_EQ(skin.gSkinData(), "#panel { background: black; }");
    EXPECT_EQ(savedSkinIndex(), 1);
    // A negative index is treated like one beyond the list: it selects skin 0 and saves that.
    skin.selectSkin(-4);
    EXPECT_EQ(skin.gSkinIndex(), 0);
    EXPECT_EQ(savedSkinIndex(), 0);
}

TEST_F(SetSkinTest, MissingSkinFileLeavesTheSkinUnchanged) {
    writeSkinList();
    // The list still names Dark, so index 1 is valid and it is the loading that fails.
    std::filesystem::remove(folder.path() / "Skin/dark.skn");
    TSetSkin skin(folder.path());
    // Blue is selected first so that the state to be kept differs from the one at the start.
    skin.selectSkin(2);
    skin.selectSkin(1);
    EXPECT_EQ(skin.gSkinIndex(), 2);
    EXPECT_EQ(skin.gSkinData(), "#panel { background: blue; }");
    EXPECT_EQ(savedSkinIndex(), 2);
}

TEST_F(SetSkinTest, WithoutAListTheDefaultSkinFileIsUsed) {
    folder.writeFile("Skin/kivroom.skn", "QWidget { color: red; }");
    writeSkinIndex("3");
    const TSetSkin skin(folder.path());
    EXPECT_EQ(skin.skinCount(), 0);
    // With no list, index 3 has nothing to refer to and becomes 0, while the skin text comes from
    // kivroom.skn.
    EXPECT_EQ(skin.gSkinIndex(), 0);
    EXPECT_EQ(skin.gSkinData(), "QWidget { color: red; }");
}

TEST_F(SetSkinTest, NothingToLoadLeavesNoSkinAndConfigUntouched) {
    const TSetSkin skin(folder.path());
    EXPECT_EQ(skin.gSkinData(), "");
    EXPECT_EQ(skin.gSkinIndex(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Config.ini"));
}

TEST_F(SetSkinTest, ShippedSkinsAllLoad) {
    // selectSkin writes Config.ini, so the test works on a copy and leaves the source tree as it
    // is. The Skin folder already exists and is merged into.
    std::filesystem::copy(std::filesystem::path(KIV_SOURCE_DIR) / "resources", folder.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    TSetSkin skin(folder.path());
    ASSERT_GE(skin.skinCount(), 2);
    for (int i = 0; i < skin.skinCount(); ++i) {
        skin.selectSkin(i);
        // A skin that fails to load leaves the former index in place, so a match here means that
        // this one was loaded.
        EXPECT_EQ(skin.gSkinIndex(), i) << skin.skinName(i);
        EXPECT_NE(skin.gSkinData().find("#panel"), std::string::npos) << skin.skinName(i);
    }
    EXPECT_EQ(skin.skinName(0), "经典");
}

}  // namespace
}  // namespace kiv
