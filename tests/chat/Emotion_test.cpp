/*
 * Checks TEmotion, which reads Face.xml from an emoticon folder into groups of faces and converts
 * between codes in chat text, an id in braces, and image tags. The small builders at the top
 * produce XML and pictures, and EmotionFolder puts them in a temporary folder. A folder must be
 * filled before the catalogue is constructed, since loading happens there and faces without a
 * usable still picture are dropped. Later tests cover replacement in both directions, and the last
 * one loads the Face.xml that ships with the program.
 */
#include "chat/Emotion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using ::testing::ElementsAre;

// Ids are 32 letters or digits.
const std::string kSmile = "SMILE000000000000000000000000001";
const std::string kWink = "WINK0000000000000000000000000002";
const std::string kCry = "CRY00000000000000000000000000003";

// The smallest bitmap an image list takes: one 24-bit pixel.
std::string tinyBitmap() {
    // A 14-byte file header, a 40-byte info header and one row: a 24-bit pixel takes 3 bytes,
    // padded to 4, which makes 58. The pixel data therefore starts at offset 54.
    std::array<std::uint8_t, 58> bytes{};
    RecordWriter writer(bytes);
    writer.putU8(0, 'B');
    writer.putU8(1, 'M');
    writer.putU32(2, bytes.size());
    writer.putU32(10, 54);
    writer.putU32(14, 40);
    writer.putI32(18, 1);
    writer.putI32(22, 1);
    writer.putU16(26, 1);
    writer.putU16(28, 24);
    return std::string(bytes.begin(), bytes.end());
}

// The tip goes in without XML escaping, so callers must pass text that is valid inside an
// attribute. Both file names are derived from the id.
std::string face(const std::string& id, const std::string& tip = "tip") {
    return "<FACE id=\"" + id + "\" tip=\"" + tip + "\"><FILEORG>" + id +
           ".gif</FILEORG><FILEFIXED>" + id + ".bmp</FILEFIXED></FACE>";
}

std::string faceXml(const std::string& groups) {
    // The declaration is not optional here: the loader expects the root as the second top-level
    // node, and the declaration counts as the first.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><FACESETTING>" + groups + "</FACESETTING>";
}

std::string group(const std::string& name, const std::string& faces) {
    return "<CUSTOMFACEGROUP name=\"" + name + "\">" + faces + "</CUSTOMFACEGROUP>";
}

// An emoticon folder with both pictures of every id and the given Face.xml.
class EmotionFolder {
public:
    EmotionFolder() = default;
    void addPictures(const std::string& id) const {
        // A bare signature is enough for the animated picture, as these tests need it only to
        // exist. The still picture has to be a real bitmap or its face is dropped.
        folder_.writeFile(id + ".gif", "GIF89a");
        folder_.writeFile(id + ".bmp", tinyBitmap());
    }
    void writeFaceXml(const std::string& xml) const { folder_.writeFile("Face.xml", xml); }
    void writeFile(const std::string& name, const std::string& bytes) const {
        folder_.writeFile(name, bytes);
    }
    // Ends in a slash so that file names can be appended directly, the same form that
    // TEmotion::folder() returns.
    std::string path() const { return folder_.path().string() + "/"; }
    std::string imageTag(const std::string& id) const {
        return "<IMG src=\"" + path() + id + ".gif\">";
    }

private:
    TempFolder folder_;
};

class EmotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& id : {kSmile, kWink, kCry}) folder_.addPictures(id);
        // Two faces in the first group and one in the second, so the still pictures get the
        // indexes 0, 1 and 2 across the groups.
        folder_.writeFaceXml(
            faceXml(group("默认", face(kSmile, "微笑") + face(kWink)) + group("more", face(kCry))));
    }

    EmotionFolder folder_;
};

TEST_F(EmotionTest, LoadsGroupsInFileOrderWithPathsInTheFolder) {
    const TEmotion emotion(folder_.path());
    ASSERT_EQ(emotion.groups().size(), 2u);
    const TEmotionGroup& first = emotion.groups()[0];
    EXPECT_EQ(first.name, "默认");
    EXPECT_EQ(first.firstImage, 0);
    ASSERT_EQ(first.faces.size(), 2u);
    EXPECT_EQ(first.faces[0].id, kSmile);
    EXPECT_EQ(first.faces[0].tip, "微笑");
    EXPECT_EQ(first.faces[0].fileOrg, folder_.path() + kSmile + ".gif");
    EXPECT_EQ(first.faces[0].fileFixed, folder_.path() + kSmile + ".bmp");
    // firstImage is the group's starting index in images(): the two faces before this group occupy
    // 0 and 1.
    EXPECT_EQ(emotion.groups()[1].firstImage, 2);
    EXPECT_THAT(emotion.images(),
                ElementsAre(folder_.path() + kSmile + ".bmp", folder_.path() + kWink + ".bmp",
                            folder_.path() + kCry + ".bmp"));
}

TEST_F(EmotionTest, AFolderWithoutTrailingSeparatorGetsOne) {
    std::string path = folder_.path();
    path.pop_back();
    const TEmotion emotion(path);
    EXPECT_EQ(emotion.folder(), folder_.path());
    EXPECT_TRUE(emotion.isEmotion(kSmile));
}

TEST_F(EmotionTest, FindsEmotionsByExactIdAndTheFirstOfARepeatedId) {
    // Both groups carry the same id with different tips, so the tip shows which entry the lookup
    // returned.
    folder_.writeFaceXml(
        faceXml(group("a", face(kSmile, "first")) + group("b", face(kSmile, "second"))));
    const TEmotion emotion(folder_.path());
    const TEmotionInfo* found = emotion.findEmotion(kSmile);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tip, "first");
    std::string lower = kSmile;
    // Ids are compared with regard to case, so one changed letter is enough to miss.
    lower[0] = 's';
    EXPECT_FALSE(emotion.isEmotion(lower));
    EXPECT_EQ(emotion.findEmotion(kWink), nullptr);
}

TEST_F(EmotionTest, AFaceWhoseStillPictureIsMissingOrNoBitmapIsDropped) {
    // The two ways to lose a face: no still picture at all, and a file that is not a bitmap.
    std::filesystem::remove(folder_.path() + kWink + ".bmp");
    folder_.writeFile(kCry + ".bmp", "GIF89a not a bitmap");
    const TEmotion emotion(folder_.path());
    ASSERT_EQ(emotion.groups().size(), 2u);
    EXPECT_EQ(emotion.groups()[0].faces.size(), 1u);
    // A group that loses its last face stays in the list, and its firstImage counts just the
    // pictures that were kept.
    EXPECT_TRUE(emotion.groups()[1].faces.empty());
    EXPECT_EQ(emotion.groups()[1].firstImage, 1);
    EXPECT_EQ(emotion.images().size(), 1u);
    EXPECT_FALSE(emotion.isEmotion(kWink));
    // Its animated picture exists, yet the code stays text.
    const std::string text = "a{" + kWink + "}b";
    EXPECT_EQ(emotion.replaceEmotionCodes(text), text);
}

TEST_F(EmotionTest, IdAndTipAreCutToTheirByteLimits) {
    // 35 characters, three more than an id may have. The pictures are stored under the long name,
    // because the cut applies to the id and not to the file names in the XML.
    const std::string longId = kSmile + "XYZ";
    folder_.addPictures(longId);
    // 16 Chinese characters are 32 GBK bytes; the tip keeps 15 of them.
    const std::string longTip = "一二三四五六七八九十一二三四五六";
    folder_.writeFaceXml(faceXml(
        group("g", "<FACE id=\"" + longId + "\" tip=\"" + longTip + "\"><FILEORG>" + longId +
                       ".gif</FILEORG><FILEFIXED>" + longId + ".bmp</FILEFIXED></FACE>")));
    const TEmotion emotion(folder_.path());
    ASSERT_EQ(emotion.groups().at(0).faces.size(), 1u);
    const TEmotionInfo& info = emotion.groups()[0].faces[0];
    EXPECT_EQ(info.id, kSmile);
    // Measured in GBK, where each of these characters takes two bytes; in UTF-8 the same tip is 45
    // bytes long.
    EXPECT_EQ(utf8ToGbk(info.tip).size(), 30u);
    EXPECT_EQ(info.tip, "一二三四五六七八九十一二三四五");
    EXPECT_EQ(info.fileOrg, folder_.path() + longId + ".gif");
}

TEST_F(EmotionTest, OnlyTheExactUpperCaseElementsCount) {
    // The lower-case face and group and the unknown element are skipped without disturbing the
    // valid face beside them.
    folder_.writeFaceXml(
        faceXml(group("g", face(kSmile) + "<face id=\"" + kWink + "\"><FILEFIXED>" + kWink +
                               ".bmp</FILEFIXED></face>" + "<OTHER/>") +
                "<customfacegroup name=\"lower\">" + face(kCry) + "</customfacegroup>"));
    const TEmotion emotion(folder_.path());
    ASSERT_EQ(emotion.groups().size(), 1u);
    EXPECT_EQ(emotion.groups()[0].faces.size(), 1u);
    EXPECT_TRUE(emotion.isEmotion(kSmile));
    EXPECT_FALSE(emotion.isEmotion(kWink));
    EXPECT_FALSE(emotion.isEmotion(kCry));
}

TEST(Emotion, TheRootMustBeTheSecondTopLevelNode) {
    const std::string groups = group("g", face(kSmile));
    // Position and name both matter: without the declaration the root comes first, and a comment
    // in front pushes it to third place.
    const struct {
        const char* what;
        std::string xml;
        bool loads;
    } cases[] = {
        {"declaration, root", faceXml(groups), true},
        {"no declaration", "<FACESETTING>" + groups + "</FACESETTING>", false},
        {"comment before the root",
         "<?xml version=\"1.0\"?><!-- c --><FACESETTING>" + groups + "</FACESETTING>", false},
        {"other root", "<?xml version=\"1.0\"?><FACES>" + groups + "</FACES>", false},
        {"lower-case root", "<?xml version=\"1.0\"?><facesetting>" + groups + "</facesetting>",
         false},
        {"not XML", "<?xml version=\"1.0\"?><FACESETTING>" + groups, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // A fresh folder that does contain the pictures, so the XML alone decides whether the face
        // loads.
        EmotionFolder folder;
        folder.addPictures(kSmile);
        folder.writeFaceXml(c.xml);
        const TEmotion emotion(folder.path());
        EXPECT_EQ(emotion.isEmotion(kSmile), c.loads) << c.what;
        EXPECT_EQ(emotion.groups().empty(), !c.loads) << c.what;
    }
}

TEST(Emotion, AMissingFaceXmlGivesAnEmptyCatalogue) {
    const EmotionFolder folder;
    const TEmotion emotion(folder.path());
    EXPECT_TRUE(emotion.groups().empty());
    EXPECT_TRUE(emotion.images().empty());
}

TEST(Emotion, FileNamesWithBackslashesResolveInTheFolder) {
    EmotionFolder folder;
    std::filesystem::create_directory(folder.path() + "sub");
    folder.writeFile("sub/" + kSmile + ".bmp", tinyBitmap());
    // There is no FILEORG element here, and the face still loads: the still picture is what
    // loading depends on. The backslash must become a slash for the file to be found.
    folder.writeFaceXml(faceXml(group(
        "g", "<FACE id=\"" + kSmile + "\"><FILEFIXED>sub\\" + kSmile + ".bmp</FILEFIXED></FACE>")));
    const TEmotion emotion(folder.path());
    ASSERT_TRUE(emotion.isEmotion(kSmile));
    EXPECT_EQ(emotion.images().at(0), folder.path() + "sub/" + kSmile + ".bmp");
}

TEST_F(EmotionTest, ACodeOccurringThreeTimesBecomesThreeImages) {
    const TEmotion emotion(folder_.path());
    const std::string code = "{" + kSmile + "}";
    const std::string image = folder_.imageTag(kSmile);
    // Text between codes is kept, and two codes that touch are both replaced.
    EXPECT_EQ(emotion.replaceEmotionCodes(code + "hi" + code + " " + code + "{" + kWink + "}"),
              image + "hi" + image + " " + image + folder_.imageTag(kWink));
}

TEST_F(EmotionTest, TextThatIsNoKnownCodeStaysAsItIs) {
    const TEmotion emotion(folder_.path());
    const std::string unknown = "SMILE000000000000000000000000009";
    // Confirms that both ids have the proper length, so the cases below fail for the reason given
    // beside them.
    ASSERT_EQ(kSmile.size(), 32u);
    ASSERT_EQ(unknown.size(), 32u);
    // Removed after the catalogue was built, so the animated picture is looked for at replacement
    // time, not just while loading.
    std::filesystem::remove(folder_.path() + kCry + ".gif");
    const std::string cases[] = {
        "{" + kSmile.substr(0, 31) + "}",  // 31 characters
        "{" + kSmile + "0}",               // 33 characters
        "{" + unknown + "}",               // not in the catalogue
        "{" + kCry + "}",                  // animated picture missing
        "{SMILE0000000000000000000000000-1}",
        "{" + kSmile,
        "",
        "{",
    };
    for (const std::string& text : cases) EXPECT_EQ(emotion.replaceEmotionCodes(text), text);
}

TEST_F(EmotionTest, ACodeRightAfterABraceIsStillFound) {
    const TEmotion emotion(folder_.path());
    // The first brace does not start a code, because no closing brace follows 32 characters later.
    // The search must then resume at the very next character, where the real code begins; the
    // outer braces stay as text.
    EXPECT_EQ(emotion.replaceEmotionCodes("{{" + kSmile + "}}"),
              "{" + folder_.imageTag(kSmile) + "}");
}

TEST(Emotion, AnAddressInTheImageTagIsEscaped) {
    EmotionFolder folder;
    // The quote would end the src attribute early and the ampersand would start an entity, so both
    // have to be escaped in the tag. Not every file system accepts a quote in a name; Windows does
    // not.
    std::filesystem::create_directory(folder.path() + "a\"b&c");
    const std::string sub = "a\"b&c/";
    folder.writeFile(sub + kSmile + ".gif", "GIF89a");
    folder.writeFile(sub + kSmile + ".bmp", tinyBitmap());
    folder.writeFile(sub + "Face.xml", faceXml(group("g", face(kSmile))));
    const TEmotion emotion(folder.path() + sub);
    EXPECT_EQ(emotion.replaceEmotionCodes("{" + kSmile + "}"),
              "<IMG src=\"" + folder.path() + "a&quot;b&amp;c/" + kSmile + ".gif\">");
}

TEST_F(EmotionTest, ImagesOfEmoticonsTurnBackIntoCodes) {
    const TEmotion emotion(folder_.path());
    const std::string code = "{" + kSmile + "}";
    // The id is taken from the file name, so the directory does not matter, nor do the kind of
    // slash and the case of the tag. The last row is a round trip through replaceEmotionCodes.
    const struct {
        const char* what;
        std::string markup;
        std::string text;
    } cases[] = {
        {"editor's tag, forward slashes", "a<IMG src=\"file:///home/u/Face/" + kSmile + ".gif\" >b",
         "a" + code + "b"},
        {"backslashes", "<IMG src=\"C:\\kiv\\Picture\\Face\\" + kSmile + ".gif\">", code},
        {"lower case", "<img SRC=\"x/" + kSmile + ".gif\">", code},
        {"twice, and another",
         "<IMG src=\"/f/" + kSmile + ".gif\">-<IMG src=\"/f/" + kSmile + ".gif\">-<IMG src=\"/f/" +
             kWink + ".gif\">",
         code + "-" + code + "-{" + kWink + "}"},
        {"the catalogue's own tags", emotion.replaceEmotionCodes(code + code), code + code},
    };
    for (const auto& c : cases) EXPECT_EQ(emotion.codesFromImages(c.markup), c.text) << c.what;
}

TEST_F(EmotionTest, OtherImagesAndBrokenTagsStayAsTheyAre) {
    const TEmotion emotion(folder_.path());
    // In order: a name that is no id, an id one character short, a missing closing bracket, a line
    // feed inside the address, two tags without quotes, and a src that is not the first attribute.
    const std::string cases[] = {
        "<IMG src=\"/home/u/photo.gif\">",
        "<IMG src=\"/f/" + kSmile.substr(1) + ".gif\">",
        "<IMG src=\"/f/" + kSmile + ".gif\"",
        "<IMG src=\"/f/\n" + kSmile + ".gif\">",
        "<IMG src=>",
        "<IMG src=x>",
        "<IMG alt=\"\" src=\"/f/" + kSmile + ".gif\">",
        "",
    };
    for (const std::string& markup : cases) EXPECT_EQ(emotion.codesFromImages(markup), markup);
}

TEST_F(EmotionTest, ATagBrokenByALineFeedDoesNotHideTheNextOne) {
    const TEmotion emotion(folder_.path());
    // The search must not jump past the broken tag to the next closing bracket, since that bracket
    // belongs to the valid tag on the second line.
    EXPECT_EQ(emotion.codesFromImages("<IMG src=\n<IMG src=\"/f/" + kSmile + ".gif\">"),
              "<IMG src=\n{" + kSmile + "}");
}

// The default Face.xml, with a still picture for every face it names.
TEST(Emotion, TheShippedFaceXmlHasGroupsAndAHiddenInterestGroup) {
    const std::filesystem::path source = std::filesystem::path(KIV_SOURCE_DIR) / "resources" /
                                         TEmotion::kFolder / TEmotion::kFileName;
    std::ifstream in(source, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    EmotionFolder folder;
    // Takes each file name between the opening tag and the next angle bracket and writes a bitmap
    // under it, because a face without its still picture would be dropped.
    const std::string open = "<FILEFIXED>";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        folder.writeFile(xml.substr(start, xml.find('<', start) - start), tinyBitmap());
    }
    // The XML is passed in directly, so the folder needs no Face.xml of its own.
    const TEmotion emotion(folder.path(), xml);
    ASSERT_GE(emotion.groups().size(), 3u);
    int interest = 0;
    for (const TEmotionGroup& g : emotion.groups()) {
        // The comparison adds 1 for a match and 0 otherwise; exactly one such group is expected at
        // the end.
        interest += g.name == "_interest";
        EXPECT_FALSE(g.faces.empty()) << g.name;
        for (const TEmotionInfo& f : g.faces) {
            EXPECT_EQ(f.id.size(), 32u);
            // No animated pictures were written, so this checks the path that was built, not a
            // file.
            EXPECT_EQ(f.fileOrg, folder.path() + f.id + ".gif");
            EXPECT_FALSE(f.tip.empty());
        }
    }
    EXPECT_EQ(interest, 1);
}

}  // namespace
}  // namespace kiv
