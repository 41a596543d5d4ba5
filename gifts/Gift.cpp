/*
 * Turns fixed-size binary records into a gift catalogue and answers lookups by id, position and
 * category. The constructor fills the gift list, the id index and the category list in one pass;
 * the lookups only read them. The pointers handed out point into the gift list, so they must not
 * outlive the catalogue. Reading and writing a record use the same offsets, so a change of layout
 * has to be made in both.
 */
#include "gifts/Gift.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/WireRecord.h"
#include "gifts/texts.h"

namespace kiv {
namespace {

// A file that cannot be opened reads as no bytes, which gives an empty catalogue and not an error.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

}  // namespace

bool GiftRecord::isChosenReceiverGift() const {
    return id == TGift::kChosenReceiverGiftId;
}

bool GiftRecord::isGoldCard() const {
    return name == kGoldCardGiftName;
}

bool GiftRecord::isBrick() const {
    return name == kBrickGiftName;
}

bool GiftRecord::isFlash() const {
    return category == kFlashCategory;
}

// The record's flag is not enough: the chosen-receiver gift, known by its id, and the gold card,
// silver card and cheque, known by name, do not ask even when it is set.
bool GiftRecord::asksForGreeting() const {
    return greeting && !isChosenReceiverGift() && !isGoldCard() && name != kSilverCardGiftName &&
           name != kChequeGiftName;
}

// The temporary vector lives until the delegated constructor returns, so the span over it stays
// valid while records are read.
TGift::TGift(const std::filesystem::path& file) : TGift(readWholeFile(file)) {}

TGift::TGift(std::span<const std::uint8_t> records) {
    // The division rounds down, so an incomplete record at the end is ignored.
    const std::size_t count = records.size() / kRecordSizeBytes;
    gifts_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        GiftRecord gift = readRecord(records.subspan(i * kRecordSizeBytes, kRecordSizeBytes));
        // Categories keep the order in which they first appear, each listed once.
        if (std::find(categories_.begin(), categories_.end(), gift.category) == categories_.end())
            categories_.push_back(gift.category);
        // The list's size before the append is this gift's position, so the order of these two
        // lines matters. For a repeated id the first gift stays indexed; later ones are reached
        // only by position.
        byId_.try_emplace(gift.id, gifts_.size());
        gifts_.push_back(std::move(gift));
    }
}

GiftRecord TGift::readRecord(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    GiftRecord gift;
    gift.id = reader.getI32(kIdOffset);
    gift.name = reader.getSs(kNameOffset, kNameBytes);
    gift.category = reader.getSs(kCategoryOffset, kCategoryBytes);
    gift.price = reader.getI32(kPriceOffset);
    gift.unit = reader.getSs(kUnitOffset, kUnitBytes);
    gift.greeting = reader.getU8(kGreetingOffset) != 0;
    gift.panelPicture = reader.getSs(kPanelPictureOffset, kPictureBytes);
    gift.chatPicture = reader.getSs(kChatPictureOffset, kPictureBytes);
    return gift;
}

void TGift::writeRecord(const GiftRecord& gift, std::span<std::uint8_t> record) {
    RecordWriter writer(record);
    writer.putI32(kIdOffset, gift.id);
    writer.putSs(kNameOffset, kNameBytes, gift.name);
    writer.putSs(kCategoryOffset, kCategoryBytes, gift.category);
    writer.putI32(kPriceOffset, gift.price);
    writer.putSs(kUnitOffset, kUnitBytes, gift.unit);
    writer.putU8(kGreetingOffset, gift.greeting ? 1 : 0);
    writer.putSs(kPanelPictureOffset, kPictureBytes, gift.panelPicture);
    writer.putSs(kChatPictureOffset, kPictureBytes, gift.chatPicture);
}

const GiftRecord* TGift::findGift(std::int32_t id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &gifts_[found->second];
}

const GiftRecord* TGift::giftAt(int index) const {
    if (index < 0 || index >= giftCount()) return nullptr;
    return &gifts_[static_cast<std::size_t>(index)];
}

std::string TGift::categoryName(int index) const {
    if (index < 0 || index >= categoryCount()) return {};
    return categories_[static_cast<std::size_t>(index)];
}

}  // namespace kiv
