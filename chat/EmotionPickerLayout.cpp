/*
 * Computes the picker's positions, paging and hover state from plain numbers. Choosing a group
 * resets page and hover; mouse moves then set a cell of the visible page, which the current page
 * turns into an emoticon index.
 */
#include "chat/EmotionPickerLayout.h"

namespace kiv {

std::vector<std::size_t> EmotionPickerLayout::offeredGroups(
    const std::vector<TEmotionGroup>& groups) {
    std::vector<std::size_t> offered;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].name.find(TEmotion::kHiddenGroupMark) == std::string::npos)
            offered.push_back(i);
    }
    return offered;
}

PickerPoint EmotionPickerLayout::placeWindow(PickerPoint at, PickerSize windowSize,
                                             PickerSize screenSize) {
    // With a screen 1000 wide, a window of 200 opened at 900 would end at 1100, so it moves to
    // 700.
    if (at.x + windowSize.width > screenSize.width) at.x -= windowSize.width;
    if (at.y + windowSize.height > screenSize.height) at.y -= windowSize.height;
    return at;
}

// Index 92 is cell 2 of the second page: x is 450 + 60 + 5 = 515 and y is 5.
PickerPoint EmotionPickerLayout::imagePosition(int index) {
    const PickerPoint cell = cellPosition(index % kPerPage);
    return {index / kPerPage * kPageWidthPx + cell.x + kImageOffsetPx, cell.y + kImageOffsetPx};
}

PickerPoint EmotionPickerLayout::cellPosition(int cell) {
    return {cell % kColumns * kCellPx, cell / kColumns * kCellPx};
}

void EmotionPickerLayout::selectGroup(int emotionCount) {
    emotionCount_ = emotionCount < 0 ? 0 : emotionCount;
    page_ = 0;
    hoveredCell_.reset();
}

std::string EmotionPickerLayout::pageLabel() const {
    return std::to_string(page_ + 1) + "/" + std::to_string(pageCount());
}

void EmotionPickerLayout::previousPage() {
    if (canGoBack()) --page_;
}

void EmotionPickerLayout::nextPage() {
    if (canGoForward()) ++page_;
}

bool EmotionPickerLayout::hoverAt(int x, int y) {
    std::optional<int> cell;
    // The bounds are tested before dividing, since -1 / 30 is 0 and would hit a cell. Point (65,
    // 31) gives 2 + 1 * 15 = cell 17.
    if (x >= 0 && y >= 0 && x < kPageWidthPx && y < kGridHeightPx)
        cell = x / kCellPx + y / kCellPx * kColumns;
    if (cell == hoveredCell_) return false;
    hoveredCell_ = cell;
    if (hoveredEmotion()) {
        const int column = *cell % kColumns;
        // Columns 4 to 10 match neither test and leave the preview where it is.
        if (column <= kLastColumnForRightPreview) previewCorner_ = PreviewCorner::TopRight;
        if (column >= kFirstColumnForLeftPreview) previewCorner_ = PreviewCorner::TopLeft;
    }
    return true;
}

std::optional<int> EmotionPickerLayout::hoveredEmotion() const {
    if (!hoveredCell_) return std::nullopt;
    // The hovered cell survives a page change, so the index is worked out anew on each call; cells
    // past the group's end give nothing.
    const int index = *hoveredCell_ + page_ * kPerPage;
    if (index >= emotionCount_) return std::nullopt;
    return index;
}

}  // namespace kiv
