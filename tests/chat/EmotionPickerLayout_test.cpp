/*
 * Checks the geometry and paging state of the emoticon picker without opening a window. A page is
 * a grid of 15 columns by 6 rows of 30-pixel cells, and pages lie side by side in one strip, 450
 * pixels apart. Choosing a group sets the number of emoticons; paging and hovering then work on
 * that group, with mouse positions relative to the visible page. The static helpers for positions,
 * offered groups and window placement need no such state.
 */
#include "chat/EmotionPickerLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

using ::testing::ElementsAre;

// Middle of a cell of the visible page.
PickerPoint cellMiddle(int column, int row) {
    return {column * 30 + 15, row * 30 + 15};
}

TEST(EmotionPickerLayout, NinetyOneEmoticonsFillTwoPages) {
    EmotionPickerLayout layout;
    // One more than the 90 cells of a page, so a second page is needed. The strip is then 2 x 450
    // = 900 pixels wide, and its height is 6 x 30 plus one extra pixel.
    layout.selectGroup(91);
    EXPECT_EQ(layout.pageCount(), 2);
    EXPECT_EQ(layout.pageLabel(), "1/2");
    EXPECT_FALSE(layout.canGoBack());
    EXPECT_TRUE(layout.canGoForward());
    EXPECT_EQ(layout.stripWidthPx(), 900);
    EXPECT_EQ(EmotionPickerLayout::stripHeightPx(), 181);

    layout.nextPage();
    EXPECT_EQ(layout.page(), 1);
    EXPECT_EQ(layout.pageLabel(), "2/2");
    EXPECT_TRUE(layout.canGoBack());
    EXPECT_FALSE(layout.canGoForward());
    EXPECT_EQ(layout.stripOffsetPx(), 450);

    // Page 2 holds emoticon 90 in its first cell and nothing after it.
    layout.hoverAt(cellMiddle(0, 0).x, cellMiddle(0, 0).y);
    EXPECT_EQ(layout.hoveredEmotion(), 90);
    layout.hoverAt(cellMiddle(1, 0).x, cellMiddle(1, 0).y);
    EXPECT_EQ(layout.hoveredCell(), 1);
    EXPECT_EQ(layout.hoveredEmotion(), std::nullopt);

    // Paging past either end leaves the page where it is.
    layout.nextPage();
    EXPECT_EQ(layout.page(), 1);
    layout.previousPage();
    layout.previousPage();
    EXPECT_EQ(layout.page(), 0);
}

TEST(EmotionPickerLayout, PageCountRoundsUp) {
    // An empty group has no pages, yet its label still starts at 1 and reads 1/0.
    const struct {
        int emotions;
        int pages;
        const char* label;
    } cases[] = {{0, 0, "1/0"}, {1, 1, "1/1"}, {90, 1, "1/1"}, {180, 2, "1/2"}, {181, 3, "1/3"}};
    for (const auto& c : cases) {
        EmotionPickerLayout layout;
        layout.selectGroup(c.emotions);
        EXPECT_EQ(layout.pageCount(), c.pages) << c.emotions;
        EXPECT_EQ(layout.pageLabel(), c.label) << c.emotions;
        EXPECT_FALSE(layout.canGoForward() && c.pages <= 1) << c.emotions;
    }
}

TEST(EmotionPickerLayout, ImagesSitCentredInTheirCellsPageByPage) {
    // A picture sits 5 pixels inside its cell. Index 106 is cell 16 of the second page, column 1
    // and row 1, so x is 450 + 30 + 5 = 485 and y is 30 + 5 = 35.
    const struct {
        int index;
        PickerPoint at;
    } cases[] = {
        {0, {5, 5}},      {1, {35, 5}},   {14, {425, 5}},   {15, {5, 35}},
        {89, {425, 155}}, {90, {455, 5}}, {106, {485, 35}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmotionPickerLayout::imagePosition(c.index), c.at) << c.index;
    EXPECT_EQ(EmotionPickerLayout::cellPosition(16), (PickerPoint{30, 30}));
}

TEST(EmotionPickerLayout, HoverFollowsTheCellUnderTheMouseAndNothingOutsideTheGrid) {
    EmotionPickerLayout layout;
    layout.selectGroup(90);
    // hoverAt reports whether the hovered cell changed. Point (31, 61) falls in column 1, row 2.
    EXPECT_TRUE(layout.hoverAt(31, 61));
    EXPECT_EQ(layout.hoveredCell(), 1 + 2 * 15);
    EXPECT_EQ(layout.hoveredEmotion(), 31);
    EXPECT_FALSE(layout.hoverAt(59, 89));  // the same cell
    const PickerPoint outside[] = {{-1, 10}, {10, -1}, {450, 10}, {10, 180}};
    for (const PickerPoint p : outside) {
        // Hovering a real cell first makes the move outside count as a change. The points 450 and
        // 180 are the first ones past the right and bottom edges.
        layout.hoverAt(0, 0);
        EXPECT_TRUE(layout.hoverAt(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(layout.hoveredCell(), std::nullopt);
        EXPECT_EQ(layout.hoveredEmotion(), std::nullopt);
    }
    layout.hoverAt(449, 179);
    EXPECT_EQ(layout.hoveredEmotion(), 89);
    EXPECT_TRUE(layout.leave());
    EXPECT_EQ(layout.hoveredCell(), std::nullopt);
}

TEST(EmotionPickerLayout, ThePreviewMovesAwayFromTheHoveredColumn) {
    EmotionPickerLayout layout;
    layout.selectGroup(90);
    // The steps share one layout, so their order matters: columns 11 and 12 send the preview left,
    // 2 and 3 send it right, and 7, 10 and 4 keep the corner of the step before.
    const struct {
        int column;
        PreviewCorner corner;
    } steps[] = {
        {12, PreviewCorner::TopLeft},  {7, PreviewCorner::TopLeft},  {2, PreviewCorner::TopRight},
        {10, PreviewCorner::TopRight}, {4, PreviewCorner::TopRight}, {11, PreviewCorner::TopLeft},
        {3, PreviewCorner::TopRight},
    };
    for (const auto& s : steps) {
        layout.hoverAt(cellMiddle(s.column, 1).x, cellMiddle(s.column, 1).y);
        EXPECT_EQ(layout.previewCorner(), s.corner) << s.column;
    }
}

TEST(EmotionPickerLayout, AnEmptyCellDoesNotMoveThePreview) {
    EmotionPickerLayout layout;
    layout.selectGroup(3);
    layout.hoverAt(cellMiddle(1, 0).x, cellMiddle(1, 0).y);
    EXPECT_EQ(layout.previewCorner(), PreviewCorner::TopRight);
    // Column 13 would move the preview to the left if the cell held an emoticon, but the group has
    // just three.
    layout.hoverAt(cellMiddle(13, 0).x, cellMiddle(13, 0).y);
    EXPECT_EQ(layout.previewCorner(), PreviewCorner::TopRight);
}

TEST(EmotionPickerLayout, ChoosingAGroupStartsAtItsFirstPageWithNothingHovered) {
    EmotionPickerLayout layout;
    layout.selectGroup(200);
    layout.nextPage();
    layout.hoverAt(10, 10);
    layout.selectGroup(5);
    EXPECT_EQ(layout.page(), 0);
    EXPECT_EQ(layout.hoveredCell(), std::nullopt);
}

TEST(EmotionPickerLayout, InterestGroupsAreNotOffered) {
    std::vector<TEmotionGroup> groups(4);
    groups[0].name = "默认";
    groups[1].name = "_interest";
    groups[2].name = "my_interest_2";
    groups[3].name = "动物";
    // A name containing _interest anywhere is left out, and the result holds indexes into the
    // original list.
    EXPECT_THAT(EmotionPickerLayout::offeredGroups(groups), ElementsAre(0u, 3u));
}

TEST(EmotionPickerLayout, TheWindowStaysOnTheScreen) {
    // A window that would cross an edge is shifted back by its own size on that axis: 801 + 480
    // exceeds 1280, so x becomes 801 - 480 = 321. Ending exactly on the edge, 800 + 480, is
    // allowed.
    const PickerSize window{480, 260};
    const PickerSize screen{1280, 800};
    const struct {
        PickerPoint at;
        PickerPoint placed;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{800, 540}, {800, 540}},  // exactly fits
        {{801, 100}, {321, 100}}, {{100, 541}, {100, 281}}, {{1200, 700}, {720, 440}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EmotionPickerLayout::placeWindow(c.at, window, screen), c.placed)
            << c.at.x << "," << c.at.y;
    }
}

}  // namespace
}  // namespace kiv
