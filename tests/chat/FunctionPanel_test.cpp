/*
 * Pins down how the target list, the selection and the whisper box of TFunctionPanel move
 * together. Each case builds its own panel, changes it by adding, choosing or removing targets,
 * and reads the result back through the accessors. The entry with id 0 heads the list from the
 * start, cannot be removed and is what the selection falls back to. The last case checks the
 * static button layout, which needs no panel.
 */
#include "chat/FunctionPanel.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(FunctionPanel, StartsWithEverybodyAndADisabledWhisperBox) {
    const TFunctionPanel bar;
    EXPECT_EQ(bar.targetNames(), std::vector<std::string>{"大家"});
    // The ids come back as text, in the same order as the names, while target().id is a number.
    EXPECT_EQ(bar.targetIds(), std::vector<std::string>{"0"});
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_EQ(bar.target().id, 0);
    EXPECT_FALSE(bar.whisperEnabled());
    EXPECT_FALSE(bar.whisperChecked());
}

TEST(FunctionPanel, ChoosingEverybodyUnchecksAndDisablesWhisper) {
    TFunctionPanel bar;
    bar.addChatTarget(42, "小红");
    // This works because adding 42 also selected it, which enabled the box.
    bar.setWhisperChecked(true);
    EXPECT_TRUE(bar.whispers());
    bar.selectTarget(0);
    EXPECT_FALSE(bar.whisperChecked());
    EXPECT_FALSE(bar.whisperEnabled());
    EXPECT_FALSE(bar.whispers());
    bar.setWhisperChecked(true);  // a disabled box stays unchecked
    EXPECT_FALSE(bar.whisperChecked());
}

TEST(FunctionPanel, AddingAKnownTargetSelectsItWithoutAddingAndKeepsTheWhisperBox) {
    TFunctionPanel bar;
    bar.addChatTarget(42, "小红");
    bar.addChatTarget(7, "阿明");
    bar.setWhisperChecked(true);
    bar.addChatTarget(42, "小红");
    EXPECT_EQ(bar.targetIds(), (std::vector<std::string>{"0", "42", "7"}));
    EXPECT_EQ(bar.targetNames(), (std::vector<std::string>{"大家", "小红", "阿明"}));
    // Before the second add of 42 the selection stood on 7 at index 2.
    EXPECT_EQ(bar.selectedIndex(), 1);
    EXPECT_EQ(bar.target().id, 42);
    EXPECT_EQ(bar.target().name, "小红");
    EXPECT_TRUE(bar.whisperChecked());
}

TEST(FunctionPanel, RemovingTheSelectedTargetFallsBackToEverybody) {
    TFunctionPanel bar;
    bar.addChatTarget(42, "小红");
    bar.removeChatTarget(42);
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_EQ(bar.target().id, 0);
    EXPECT_EQ(bar.target().name, "大家");
    EXPECT_EQ(bar.targetIds(), std::vector<std::string>{"0"});
}

TEST(FunctionPanel, RemovingAnEarlierTargetKeepsTheSelectionOnItsMember) {
    TFunctionPanel bar;
    bar.addChatTarget(42, "小红");
    bar.addChatTarget(7, "阿明");
    bar.removeChatTarget(42);
    bar.removeChatTarget(999);  // not listed
    bar.removeChatTarget(0);    // everybody stays
    EXPECT_EQ(bar.targetIds(), (std::vector<std::string>{"0", "7"}));
    // Member 7 moves from index 2 to 1 when 42 goes, so the index has to drop with it.
    EXPECT_EQ(bar.selectedIndex(), 1);
    EXPECT_EQ(bar.target().id, 7);
}

TEST(FunctionPanel, ButtonsSitFiveApartRightOfTheWhisperBox) {
    const auto& buttons = TFunctionPanel::buttons();
    // target box 3 + 82, one pixel, whisper box 47 wide, five pixels gap
    EXPECT_EQ(buttons[0].leftPx, 3 + 82 + 1 + 47 + 5);
    // Left edges run 138, 163, 188 and on.
    for (std::size_t i = 1; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i].leftPx, buttons[i - 1].leftPx + 20 + 5);
    EXPECT_EQ(buttons[0].hint, "选择字体");
    EXPECT_EQ(buttons[5].hint, "骰子");
    EXPECT_EQ(buttons[5].image, 9);
}

}  // namespace
}  // namespace kiv
