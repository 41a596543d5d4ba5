/*
 * Stands in for the chat widgets in tests: each ChatViews call is stored in a public field that a
 * test can read afterwards. Setups, scroll flags and the marquee keep the latest value, appended
 * lines pile up until their view is cleared, and dialog and menu requests are logged in order as
 * short names.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "chat/ChatViews.h"

namespace kiv {

// Records what the chat panel does to its widgets.
class FakeChatViews final : public ChatViews {
public:
    // The conditional yields the field itself, so the assignment goes into it. Any view other than
    // Public lands in the private one.
    void setUpView(ChatView view, const ChatViewSetup& setup) override {
        (view == ChatView::Public ? publicSetup : privateSetup) = setup;
    }
    void setUpMarquee(const std::string& resPath, const std::string& bgColour) override {
        marqueeSetup = {resPath, bgColour};
    }
    void append(ChatView view, const std::string& markup) override {
        (view == ChatView::Public ? publicLines : privateLines).push_back(markup);
    }
    void clear(ChatView view) override {
        (view == ChatView::Public ? publicLines : privateLines).clear();
        // One counter for both views, raised even when the view was already empty.
        ++clears;
    }
    void setScrollEnabled(ChatView view, bool enabled) override {
        (view == ChatView::Public ? publicScroll : privateScroll) = enabled;
    }
    void showMarquee(const std::string& markup) override { marquee = markup; }
    void clearEditor() override { ++editorClears; }
    void focusEditor() override { ++editorFocuses; }
    void showFontDialog() override { calls.emplace_back("font"); }
    void showEmotionPicker() override { calls.emplace_back("emotion"); }
    void showOptionsMenu() override { calls.emplace_back("options"); }
    void showGiftMenu() override { calls.emplace_back("giftMenu"); }

    ChatViewSetup publicSetup;
    ChatViewSetup privateSetup;
    std::pair<std::string, std::string> marqueeSetup;
    std::vector<std::string> publicLines;
    std::vector<std::string> privateLines;
    // Scrolling counts as enabled until the code under test turns it off.
    bool publicScroll = true;
    bool privateScroll = true;
    std::string marquee;
    int clears = 0;
    int editorClears = 0;
    int editorFocuses = 0;
    std::vector<std::string> calls;
};

}  // namespace kiv
