/*
 * Checks how DemoLines turns a text file into lines for the demo chatter: parse filters the text,
 * and load tries folders in order and falls back to the built-in lines. The last test holds the
 * shipped file to the same filter.
 */
#include "server/DemoLines.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server/texts.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

TEST(DemoLines, KeepsEachSayableLineAndSkipsTheRest) {
    // The first line follows a byte order mark and ends in CR LF; neither may stay in the text.
    // Bytes FF and FE never occur in UTF-8, whereas the emoji is valid UTF-8 and is still skipped.
    // The x line is one byte over the limit and goes, the y line exactly meets it and stays.
    const std::string text =
        "\xEF\xBB\xBF"
        "大家好！\r\n"
        "\n"
        "# 注释\n"
        "   \n"
        "bad \xFF\xFE byte\n"
        "no emoji \xF0\x9F\x98\x80\n" +
        std::string(DemoLines::kMaxLineBytes + 1, 'x') + "\n" +
        std::string(DemoLines::kMaxLineBytes, 'y') +
        "\n"
        "最后一句，没有换行";
    EXPECT_EQ(DemoLines::parse(text),
              (std::vector<std::string>{"大家好！", std::string(DemoLines::kMaxLineBytes, 'y'),
                                        "最后一句，没有换行"}));
}

TEST(DemoLines, TakesNoMoreThanItsLimit) {
    std::string text;
    // Five lines more than the limit are offered; the surplus is dropped without an error.
    for (std::size_t i = 0; i < DemoLines::kMaxLines + 5; ++i) text += "你好\n";
    EXPECT_EQ(DemoLines::parse(text).size(), DemoLines::kMaxLines);
}

TEST(DemoLines, EmptyOrLineBreaksOnlyGiveNothing) {
    EXPECT_TRUE(DemoLines::parse("").empty());
    EXPECT_TRUE(DemoLines::parse("\n\r\n\n").empty());
}

TEST(DemoLines, LoadsTheFirstFolderWithLinesAndFallsBackToTheBuiltInOnes) {
    TempFolder empty;
    TempFolder commentsOnly;
    TempFolder filled;
    std::ofstream(commentsOnly.path() / DemoLines::kFileName) << "# nothing to say\n";
    std::ofstream(filled.path() / DemoLines::kFileName) << "晚上好\n欢迎\n";
    // The second folder has the file but nothing sayable in it, so the search must go on to the
    // third.
    const std::filesystem::path order[] = {empty.path(), commentsOnly.path(), filled.path()};
    EXPECT_EQ(DemoLines::load(order), (std::vector<std::string>{"晚上好", "欢迎"}));
    const std::filesystem::path none[] = {empty.path(), commentsOnly.path()};
    EXPECT_EQ(DemoLines::load(none), DemoLines::builtIn());
    EXPECT_EQ(DemoLines::builtIn().size(), kDemoChatLines.size());
}

TEST(DemoLines, TheShippedFileIsReadWhole) {
    const std::filesystem::path shipped[] = {KIV_RESOURCES_DIR};
    const std::vector<std::string> lines = DemoLines::load(shipped);
    std::ifstream in(std::filesystem::path(KIV_RESOURCES_DIR) / DemoLines::kFileName);
    std::size_t written = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts what the file's writer meant to be said. Equal totals mean that parse dropped
        // none of it as too long, badly encoded or beyond the line limit.
        if (!line.empty() && line.front() != '#') ++written;
    }
    EXPECT_GT(written, 0U);
    EXPECT_EQ(lines.size(), written);
}

}  // namespace
}  // namespace kiv
