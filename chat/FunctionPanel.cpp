/*
 * Keeps the chat target list, the selected target and the whisper choice, and supplies the fixed
 * table of tool buttons. ids_ and names_ are parallel lists, so each change must touch both; entry
 * 0 has id 0 and stands for everyone. Selecting, adding and removing keep selected_ and target_ in
 * step with the lists, and whispering is enabled only for a target other than id 0.
 */
#include "chat/FunctionPanel.h"

#include <algorithm>
#include <iterator>

#include "chat/texts.h"

namespace kiv {

namespace {

// Positions count from 0, starting one gap to the right of the whisper box.
constexpr int buttonLeft(int position) {
    return TFunctionPanel::kWhisperLeftPx + TFunctionPanel::kWhisperWidthPx +
           TFunctionPanel::kButtonGapPx +
           position * (TFunctionPanel::kButtonSizePx + TFunctionPanel::kButtonGapPx);
}

}  // namespace

TFunctionPanel::TFunctionPanel()
    : names_{std::string(chat_text::kEveryone)},
      ids_{"0"},
      target_{0, std::string(chat_text::kEveryone)} {}

const std::array<ToolButtonInfo, 6>& TFunctionPanel::buttons() {
    static const std::array<ToolButtonInfo, 6> table = {{
        {ToolButton::Font, chat_text::kHintFont, 0, buttonLeft(0)},
        {ToolButton::Emotion, chat_text::kHintEmotion, 1, buttonLeft(1)},
        {ToolButton::Flower, chat_text::kHintFlower, 3, buttonLeft(2)},
        {ToolButton::RoomPost, chat_text::kHintRoomPost, 11, buttonLeft(3)},
        {ToolButton::Options, chat_text::kHintOptions, 10, buttonLeft(4)},
        {ToolButton::Dice, chat_text::kHintDice, 9, buttonLeft(5)},
    }};
    return table;
}

void TFunctionPanel::setWhisperChecked(bool checked) {
    // While whispering is disabled the request is ignored.
    if (whisperEnabled_) whisperChecked_ = checked;
}

void TFunctionPanel::selectTarget(int index) {
    if (index < 0 || index >= static_cast<int>(names_.size())) return;
    selected_ = index;
    target_ = {static_cast<std::int32_t>(std::stol(ids_[static_cast<std::size_t>(index)])),
               names_[static_cast<std::size_t>(index)]};
    whisperEnabled_ = target_.id != 0;
    // Going back to id 0 clears the check; moving between members keeps it.
    if (!whisperEnabled_) whisperChecked_ = false;
}

void TFunctionPanel::addChatTarget(std::int32_t id, std::string_view name) {
    int index = indexOf(id);
    // A known id is selected again, not listed twice.
    if (index < 0) {
        ids_.push_back(std::to_string(id));
        names_.emplace_back(name);
        index = static_cast<int>(ids_.size()) - 1;
    }
    selected_ = index;
    target_ = {id, std::string(name)};
    whisperEnabled_ = id != 0;
}

void TFunctionPanel::removeChatTarget(std::int32_t id) {
    // Covers both an unknown id, -1, and the first entry, 0.
    const int index = indexOf(id);
    // "大家" stays: the box would otherwise select nothing.
    if (index <= 0) return;
    // Must run before the erasing, while the index still names the entry being removed.
    if (index == selected_) selectTarget(0);
    ids_.erase(ids_.begin() + index);
    names_.erase(names_.begin() + index);
    // Later entries move down by one: with entry 3 selected, removing entry 1 makes it entry 2.
    if (selected_ > index) --selected_;
}

int TFunctionPanel::indexOf(std::int32_t id) const {
    // Ids are stored as decimal text, so the number is converted the same way before comparing.
    const auto found = std::find(ids_.begin(), ids_.end(), std::to_string(id));
    return found == ids_.end() ? -1 : static_cast<int>(std::distance(ids_.begin(), found));
}

}  // namespace kiv
