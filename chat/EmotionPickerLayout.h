#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/Emotion.h"

namespace kiv {

struct PickerPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PickerPoint&) const = default;
};

struct PickerSize {
    int width = 0;
    int height = 0;
};

// Which top corner of the grid holds the preview panel.
enum class PreviewCorner { TopLeft, TopRight };

// The emoticon picker's geometry, paging, hover and preview placement, kept apart from any
// widget so that the window only draws what this says. Emoticons of the chosen group are
// drawn once into a strip of pages side by side; a page shows 15 x 6 cells of 30 pixels.
class EmotionPickerLayout {
public:
    inline static constexpr int kCellPx = 30;
    inline static constexpr int kColumns = 15;
    inline static constexpr int kRows = 6;
    inline static constexpr int kPerPage = kColumns * kRows;
    inline static constexpr int kPageWidthPx = kColumns * kCellPx;
    inline static constexpr int kGridHeightPx = kRows * kCellPx;
    // The 20 x 20 image sits in the middle of its cell.
    inline static constexpr int kImageOffsetPx = (kCellPx - TEmotion::kImageSizePx) / 2;
    inline static constexpr int kVerticalLines = kColumns + 1;
    inline static constexpr int kHorizontalLines = kRows + 1;
    // Windows colours, 0x00BBGGRR.
    inline static constexpr std::uint32_t kGridColour = 0x00D2D2D2;   // RGB(210, 210, 210)
    inline static constexpr std::uint32_t kHoverColour = 0x00FF8000;  // RGB(0, 128, 255)
    // Preview corners switch only outside these columns, so the panel never covers the cell.
    inline static constexpr int kLastColumnForRightPreview = 3;
    inline static constexpr int kFirstColumnForLeftPreview = 11;

    // Indexes into the catalogue's groups of those the picker offers as tabs, in order.
    static std::vector<std::size_t> offeredGroups(const std::vector<TEmotionGroup>& groups);
    // Where a window of windowSize opened at `at` goes: moved left or up by its own size when
    // it would run past the screen's right or bottom edge.
    static PickerPoint placeWindow(PickerPoint at, PickerSize windowSize, PickerSize screenSize);
    // Top-left corner of emoticon `index`'s image in the strip.
    static PickerPoint imagePosition(int index);
    // Top-left corner of a cell of the visible page, 0 .. kPerPage - 1.
    static PickerPoint cellPosition(int cell);
    static int stripHeightPx() { return kGridHeightPx + 1; }

    // Takes a group of this many emoticons: first page, nothing hovered.
    void selectGroup(int emotionCount);
    int emotionCount() const { return emotionCount_; }
    int pageCount() const { return (emotionCount_ + kPerPage - 1) / kPerPage; }
    int page() const { return page_; }
    int stripWidthPx() const { return kPageWidthPx * pageCount(); }
    // How far the strip is shifted left to show the current page.
    int stripOffsetPx() const { return page_ * kPageWidthPx; }
    // "current/count", counting pages from 1.
    std::string pageLabel() const;
    bool canGoBack() const { return page_ > 0; }
    bool canGoForward() const { return page_ + 1 < pageCount(); }
    void previousPage();
    void nextPage();

    // The mouse moved to (x, y) of the grid; outside it no cell is hovered. True when the
    // hovered cell changed: the window then draws the old cell's outline in the grid colour
    // again. The preview moves only for a cell that holds an emoticon.
    bool hoverAt(int x, int y);
    bool leave() { return hoverAt(-1, -1); }
    std::optional<int> hoveredCell() const { return hoveredCell_; }
    // The emoticon under the mouse, when the hovered cell holds one; only then is the
    // preview shown and can a click choose.
    std::optional<int> hoveredEmotion() const;
    PreviewCorner previewCorner() const { return previewCorner_; }

private:
    int emotionCount_ = 0;
    int page_ = 0;
    std::optional<int> hoveredCell_;
    PreviewCorner previewCorner_ = PreviewCorner::TopRight;
};

}  // namespace kiv
