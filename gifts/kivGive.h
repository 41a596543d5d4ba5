#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gifts/GiveActions.h"

namespace kiv {

class TGift;
struct GiftRecord;

// One tab of the give panel: a category and its gifts as catalogue record indexes.
struct GiveTab {
    std::string caption;
    std::vector<int> records;
};

// A possible receiver of the receiver box.
struct GiveReceiver {
    std::string id;  // decimal
    std::string name;
};

// The give panel beside the chat input: the catalogue by category, the receivers, the count
// and anonymity. It only reports the user's choice to `actions`; the room window gives.
class TkivGive {
public:
    static constexpr int kPictureSizePx = 35;
    static constexpr std::array<std::string_view, 10> kCountPresets = {
        "11", "38", "99", "438", "520", "999", "1314", "3344", "5920", "9999"};
    static constexpr std::int32_t kMaxCount = 9999;
    using FileExists = std::function<bool(const std::string& path)>;

    // Without fileExists the file system is asked; `actions` must outlive the panel.
    explicit TkivGive(GiveActions& actions, FileExists fileExists = {});

    // pathRes ends in a path separator; the catalogue must outlive the panel.
    void setUp(std::int32_t userId, std::string nickName, const TGift& gift, std::string pathRes);

    const std::vector<GiveTab>& tabs() const { return tabs_; }
    // The panel picture of each catalogue record, empty for a missing file: image n belongs
    // to record n.
    const std::vector<std::string>& images() const { return images_; }
    static std::string itemHint(const GiftRecord& gift);
    void selectTab(int index);
    int currentTab() const { return currentTab_; }

    // Only digits and backspace reach the count box.
    static bool acceptsCountKey(char key);
    // The box's text after a change, with its rules applied.
    void setCountText(std::string_view text);
    const std::string& countText() const { return countText_; }
    bool countEnabled() const { return countEnabled_; }

    const std::vector<GiveReceiver>& receivers() const { return receivers_; }
    int selectedReceiver() const { return selectedReceiver_; }
    // The user's choice in the box; an index outside it changes nothing.
    void selectReceiver(int index);
    void addTarget(std::int32_t id, std::string_view name);
    void removeTarget(std::int32_t id);

    bool isAnonymous() const { return anonymous_; }
    void setAnonymous(bool anonymous) { anonymous_ = anonymous; }

    // An item of a tab clicked; an item that is not there does nothing.
    void clickGift(int tab, int item);
    void clickBatch() const;

private:
    int indexOf(std::int32_t id) const;
    std::int32_t count() const;

    GiveActions& actions_;
    FileExists fileExists_;
    const TGift* gift_ = nullptr;
    std::int32_t userId_ = 0;
    std::string nickName_;
    std::vector<GiveTab> tabs_;
    std::vector<std::string> images_;
    int currentTab_ = 0;
    std::string countText_ = "1";
    bool countEnabled_ = true;
    std::vector<GiveReceiver> receivers_;
    int selectedReceiver_ = -1;
    bool anonymous_ = false;
};

}  // namespace kiv
