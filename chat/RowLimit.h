#pragma once

#include <cstdint>

namespace kiv {

// The append limit of a chat view. The view is emptied as a whole, not trimmed: the append
// after maxRow appends opens an empty view, so the document never holds a long history.
// Emptying the view by hand does not restart the count; only the limit does.
class RowLimit {
public:
    static constexpr std::int32_t kDefaultMaxRow = 150;

    explicit RowLimit(std::int32_t maxRow = kDefaultMaxRow);

    // 0 means unlimited; so does a negative value, which would otherwise empty the view on
    // every append.
    void setMaxRow(std::int32_t maxRow);
    std::int32_t maxRow() const { return maxRow_; }
    std::int32_t rowCount() const { return rowCount_; }

    // Counts one append (however many lines it holds); true when the view must be emptied
    // before that append goes in.
    bool countAppend();

private:
    std::int32_t maxRow_;
    std::int32_t rowCount_ = 0;
};

}  // namespace kiv
