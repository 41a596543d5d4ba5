/*
 * Counts appends; with a limit of 2 the third returns true and restarts the count at 1.
 */
#include "chat/RowLimit.h"

namespace kiv {

RowLimit::RowLimit(std::int32_t maxRow) : maxRow_(maxRow) {}

void RowLimit::setMaxRow(std::int32_t maxRow) {
    maxRow_ = maxRow;
}

bool RowLimit::countAppend() {
    const bool clear = maxRow_ > 0 && rowCount_ >= maxRow_;
    if (clear) rowCount_ = 0;
    ++rowCount_;
    return clear;
}

}  // namespace kiv
