#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

// One gift of the catalogue, texts as UTF-8.
struct GiftRecord {
    std::int32_t id = 0;
    std::string name;
    std::string category;
    std::int32_t price = 0;    // coins per piece
    std::string unit;          // measure word, e.g. 朵
    bool greeting = false;     // the giver is asked for a greeting, unless the gift is exempt
    std::string panelPicture;  // file name in Picture/kivGive/
    std::string chatPicture;   // file name in Picture/Gift30/

    // Given to a member chosen by id; its giver picture is never shown in gift lines.
    bool isChosenReceiverGift() const;
    bool isGoldCard() const;
    // Its all-rooms broadcast says it was smashed onto the receiver.
    bool isBrick() const;
    // Always given one at a time, its tip without a price.
    bool isFlash() const;
    // The greeting flag, except for the cards, the cheque and the chosen-receiver gift.
    bool asksForGreeting() const;
};

// The gift catalogue read from Gift.dat, one per process: fixed 83-byte records in file order,
// an index by id where the first record of an id wins, and the categories in order of first
// appearance. Nothing in the file is checked; a missing file gives an empty catalogue and a
// cut-off last record is left out.
class TGift {
public:
    inline static constexpr std::string_view kFileName = "Gift.dat";
    inline static constexpr std::size_t kRecordSizeBytes = 83;
    inline static constexpr std::int32_t kChosenReceiverGiftId = 911;
    inline static constexpr std::int32_t kGoldCardCoins = 1000000;

    // Record layout.
    inline static constexpr std::size_t kIdOffset = 0;
    inline static constexpr std::size_t kNameOffset = 4;
    inline static constexpr std::size_t kNameBytes = 10;
    inline static constexpr std::size_t kCategoryOffset = 15;
    inline static constexpr std::size_t kCategoryBytes = 10;
    inline static constexpr std::size_t kPriceOffset = 26;
    inline static constexpr std::size_t kUnitOffset = 34;
    inline static constexpr std::size_t kUnitBytes = 5;
    inline static constexpr std::size_t kGreetingOffset = 40;
    inline static constexpr std::size_t kPanelPictureOffset = 41;
    inline static constexpr std::size_t kChatPictureOffset = 62;
    inline static constexpr std::size_t kPictureBytes = 20;

    explicit TGift(const std::filesystem::path& file);
    // The catalogue of the file's bytes.
    explicit TGift(std::span<const std::uint8_t> records);
    TGift(const TGift&) = delete;
    TGift& operator=(const TGift&) = delete;

    // The record as Gift.dat holds it.
    static GiftRecord readRecord(std::span<const std::uint8_t> record);
    static void writeRecord(const GiftRecord& gift, std::span<std::uint8_t> record);

    const GiftRecord* findGift(std::int32_t id) const;
    int giftCount() const { return static_cast<int>(gifts_.size()); }
    // nullptr for an index outside 0 .. giftCount() - 1.
    const GiftRecord* giftAt(int index) const;
    int categoryCount() const { return static_cast<int>(categories_.size()); }
    // Empty for an index outside 0 .. categoryCount() - 1.
    std::string categoryName(int index) const;

private:
    std::vector<GiftRecord> gifts_;
    std::unordered_map<std::int32_t, std::size_t> byId_;
    std::vector<std::string> categories_;
};

}  // namespace kiv
