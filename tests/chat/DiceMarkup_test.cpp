/*
 * Checks the HTML that diceMarkup builds for a pair of dice: two faces of nine pip cells each,
 * where the lit cells show the value. The helpers cut one face out of the markup and count
 * substrings in it, and the last test ties the class names to the shipped style sheet.
 */
#include "chat/DiceMarkup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kiv {
namespace {

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The markup of the face that starts at the given face number (1 or 2).
std::string face(const std::string& markup, int position) {
    // The cut ends at the first closing span, which is the face's own because pips are i elements.
    // If the marker is absent, substr throws and the test fails.
    const auto start = markup.find("DiceRoll" + std::to_string(position));
    return markup.substr(start, markup.find("</span>", start) - start);
}

TEST(DiceMarkup, OneIsTheCentrePipAndSixTwoColumnsOfThree) {
    const std::string markup = diceMarkup(1, 6);
    std::string one;
    std::string six;
    for (int cell = 0; cell < 9; ++cell) {
        one += cell == 4 ? "<i class=\"DicePip on\"></i>" : "<i class=\"DicePip\"></i>";
        // Cells run row by row in a 3 by 3 grid, so this lights the left and right columns: 0, 2,
        // 3, 5, 6 and 8.
        const bool sixOn = cell % 3 != 1;
        six += sixOn ? "<i class=\"DicePip on\"></i>" : "<i class=\"DicePip\"></i>";
    }
    EXPECT_EQ(markup, "<span class=\"Dice\"><span class=\"DiceFace DiceRoll1 DiceValue1\">" + one +
                          "</span><span class=\"DiceFace DiceRoll2 DiceValue6\">" + six +
                          "</span></span>");
}

TEST(DiceMarkup, EachFaceShowsAsManyPipsAsItsValue) {
    for (int a = 1; a <= 6; ++a) {
        for (int b = 1; b <= 6; ++b) {
            const std::string markup = diceMarkup(a, b);
            EXPECT_EQ(countOf(face(markup, 1), "DicePip on"), static_cast<std::size_t>(a));
            EXPECT_EQ(countOf(face(markup, 2), "DicePip on"), static_cast<std::size_t>(b));
            // Unlit pips match as well, giving 2 faces of 9 cells.
            EXPECT_EQ(countOf(markup, "DicePip"), 18u);
            EXPECT_EQ(countOf(markup, "<script"), 0u);
        }
    }
}

TEST(DiceMarkup, ValuesOutsideOneToSixShowABlankFace) {
    for (const int bad : {0, 7, -1, 2147483647}) {
        const std::string markup = diceMarkup(bad, 3);
        EXPECT_EQ(countOf(face(markup, 1), "DicePip on"), 0u) << bad;
        // An invalid value falls back to class DiceValue0 and leaves the other face untouched.
        EXPECT_NE(face(markup, 1).find("DiceValue0"), std::string::npos);
        EXPECT_EQ(countOf(face(markup, 2), "DicePip on"), 3u);
    }
}

TEST(DiceMarkup, StyleSheetDefinesEveryClassTheMarkupUses) {
    // An unreadable file leaves the text empty, so every rule below is reported as not found.
    std::ifstream file(std::string(KIV_SOURCE_DIR) + "/resources/Picture/style.css");
    std::stringstream css;
    css << file.rdbuf();
    for (const char* rule : {".Dice {", ".DiceFace {", ".DicePip.on {", ".DiceRoll1 {",
                             ".DiceRoll2 {", "@keyframes kivDiceRoll", "animation: kivDiceRoll"})
        EXPECT_NE(css.str().find(rule), std::string::npos) << rule;
}

}  // namespace
}  // namespace kiv
