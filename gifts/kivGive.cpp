/*
 * Holds the state behind a gift panel: tabs of catalogue record indexes, a count kept as text, and
 * a receiver list with one entry or none selected. Clicks do nothing until setUp has stored the
 * catalogue pointer and filled the tabs. A gift click then joins the user, the selected receiver,
 * the gift and the count into one giveGift call on the injected actions. The setters normalise
 * what they store, so the click can turn the count and the receiver id back into numbers without
 * checking them.
 */
#include "gifts/kivGive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/TextUtils.h"
#include "gifts/Gift.h"
#include "gifts/texts.h"

namespace kiv {

namespace {

constexpr std::string_view kPictureFolder = "kivGive/";

// The error_code overload reports a failed lookup as false instead of throwing, so an unreadable
// path counts as a missing picture.
bool fileExistsOnDisk(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

bool isFlashCategory(std::string_view category) {
    return trimBlanks(category) == kFlashCategory;
}

}  // namespace

TkivGive::TkivGive(GiveActions& actions, FileExists fileExists)
    : actions_(actions),
      fileExists_(fileExists ? std::move(fileExists) : FileExists(fileExistsOnDisk)) {}

// May be called again: tabs and images are rebuilt and the count returns to 1, while the
// receivers, their selection and the anonymity flag stay.
void TkivGive::setUp(std::int32_t userId, std::string nickName, const TGift& gift,
                     std::string pathRes) {
    userId_ = userId;
    nickName_ = std::move(nickName);
    gift_ = &gift;
    tabs_.clear();
    images_.clear();
    for (int i = 0; i < gift.categoryCount(); ++i) tabs_.push_back({gift.categoryName(i), {}});
    for (int n = 0; n < gift.giftCount(); ++n) {
        const GiftRecord& record = *gift.giftAt(n);
        const std::string picture = pathRes + std::string(kPictureFolder) + record.panelPicture;
        // An entry is pushed even for a missing picture, because image n has to stay lined up with
        // record n.
        images_.push_back(fileExists_(picture) ? picture : std::string());
        const auto tab = std::find_if(tabs_.begin(), tabs_.end(), [&](const GiveTab& t) {
            return trimBlanks(t.caption) == record.category;
        });
        // A record whose category matches no tab keeps its image slot but cannot be clicked.
        if (tab != tabs_.end()) tab->records.push_back(n);
    }
    countText_ = "1";
    if (!tabs_.empty()) selectTab(0);
}

std::string TkivGive::itemHint(const GiftRecord& gift) {
    if (isFlashCategory(gift.category)) return {};
    return std::string(kUnitPriceHint) + std::to_string(gift.price);
}

// Entering a Flash tab forces the count to 1 and locks the box; leaving it unlocks the box and
// keeps that 1.
void TkivGive::selectTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    currentTab_ = index;
    countEnabled_ = !isFlashCategory(tabs_[static_cast<std::size_t>(index)].caption);
    if (!countEnabled_) countText_ = "1";
}

bool TkivGive::acceptsCountKey(char key) {
    return (key >= '0' && key <= '9') || key == '\b';
}

void TkivGive::setCountText(std::string_view text) {
    // Pasted text may hold more than digits; only the digits count.
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits += c;
    // Leading zeros go first: "0a12" has become "012" and ends as "12", while "" and "000" fall
    // back to "1".
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        countText_ = "1";
        return;
    }
    digits.erase(0, first);
    // The length is tested before std::stoi, which so sees four digits at most and cannot
    // overflow; "12345" becomes "9999".
    countText_ =
        digits.size() > 4 || std::stoi(digits) > kMaxCount - 1 ? std::to_string(kMaxCount) : digits;
}

void TkivGive::selectReceiver(int index) {
    if (index < 0 || index >= static_cast<int>(receivers_.size())) return;
    selectedReceiver_ = index;
}

// An id already listed is only selected; its stored name is not replaced.
void TkivGive::addTarget(std::int32_t id, std::string_view name) {
    int index = indexOf(id);
    if (index < 0) {
        receivers_.push_back({std::to_string(id), std::string(name)});
        index = static_cast<int>(receivers_.size()) - 1;
    }
    selectedReceiver_ = index;
}

void TkivGive::removeTarget(std::int32_t id) {
    const int index = indexOf(id);
    if (index < 0) return;
    receivers_.erase(receivers_.begin() + index);
    // Keeps the selection on the same receiver after the shift: with 3 selected, removing entry 1
    // makes it 2. Removing the selected one leaves none selected.
    if (selectedReceiver_ == index)
        selectedReceiver_ = -1;
    else if (selectedReceiver_ > index)
        --selectedReceiver_;
}

void TkivGive::clickGift(int tab, int item) {
    if (!gift_ || tab < 0 || tab >= static_cast<int>(tabs_.size())) return;
    const std::vector<int>& records = tabs_[static_cast<std::size_t>(tab)].records;
    if (item < 0 || item >= static_cast<int>(records.size())) return;
    const GiftRecord& gift = *gift_->giftAt(records[static_cast<std::size_t>(item)]);
    // A selected receiver takes precedence, even for the gift that may go out without one.
    if (selectedReceiver_ >= 0) {
        const GiveReceiver& receiver = receivers_[static_cast<std::size_t>(selectedReceiver_)];
        actions_.giveGift(
            {userId_, nickName_, std::stoi(receiver.id), receiver.name, gift.id, count()});
    } else if (gift.id == TGift::kChosenReceiverGiftId) {
        actions_.giveGift({userId_, nickName_, 0, std::string(), gift.id, count()});
    } else {
        // Nothing was given, so the typed count is kept.
        return;
    }
    countText_ = "1";
}

void TkivGive::clickBatch() const {
    actions_.batchGift();
}

int TkivGive::indexOf(std::int32_t id) const {
    const std::string text = std::to_string(id);
    const auto found = std::find_if(receivers_.begin(), receivers_.end(),
                                    [&](const GiveReceiver& r) { return r.id == text; });
    return found == receivers_.end() ? -1 : static_cast<int>(found - receivers_.begin());
}

std::int32_t TkivGive::count() const {
    return std::stoi(countText_);
}

}  // namespace kiv
