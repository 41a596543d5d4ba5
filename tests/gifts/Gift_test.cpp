/*
 * Tests the gift catalogue from its fixed-size binary records up to its lookups. Records are
 * written by TGift itself or laid out by hand, then read back from memory or from a file and
 * compared field by field. Duplicates, cut-off data and indexes outside the range are covered, as
 * are the rules that single out special gifts. The last test loads the catalogue from the program
 * folder, so it depends on the build having put the file there.
 */
#include "gifts/Gift.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Gbk.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

// The number fields and picture names follow from the id, so gifts with different ids cannot be
// confused: id 2 gives price 20, p2.bmp and c2.gif. The greeting flag is on unless a test turns it
// off.
GiftRecord gift(std::int32_t id, std::string name, std::string category) {
    GiftRecord g;
    g.id = id;
    g.name = std::move(name);
    g.category = std::move(category);
    g.price = id * 10;
    g.unit = "朵";
    g.greeting = true;
    g.panelPicture = "p" + std::to_string(id) + ".bmp";
    g.chatPicture = "c" + std::to_string(id) + ".gif";
    return g;
}

// Record i is written to its own slice starting at i * kRecordSizeBytes, with nothing before,
// between or after the records.
std::vector<std::uint8_t> fileOf(const std::vector<GiftRecord>& gifts) {
    std::vector<std::uint8_t> bytes(gifts.size() * TGift::kRecordSizeBytes);
    for (std::size_t i = 0; i < gifts.size(); ++i) {
        TGift::writeRecord(gifts[i], std::span(bytes).subspan(i * TGift::kRecordSizeBytes,
                                                              TGift::kRecordSizeBytes));
    }
    return bytes;
}

void expectSameGift(const GiftRecord* read, const GiftRecord& written) {
    // Stops this helper before a null pointer is dereferenced; the calling test carries on.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->id, written.id);
    EXPECT_EQ(read->name, written.name);
    EXPECT_EQ(read->category, written.category);
    EXPECT_EQ(read->price, written.price);
    EXPECT_EQ(read->unit, written.unit);
    EXPECT_EQ(read->greeting, written.greeting);
    EXPECT_EQ(read->panelPicture, written.panelPicture);
    EXPECT_EQ(read->chatPicture, written.chatPicture);
}

TEST(Gift, ReadsTheRecordLayoutByteForByte) {
    // The filler makes stray reads visible: a reader that ignored a length byte would return 0xEE
    // bytes after the text.
    std::vector<std::uint8_t> record(TGift::kRecordSizeBytes, 0xEE);
    // Copies without a bounds check, so the offset plus the text must fit in the record.
    const auto put = [&](std::size_t at, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // The number is little-endian, 0x038F. The explicit count of 4 is needed because the literal
    // contains NUL bytes.
    put(0, std::string("\x8f\x03\x00\x00", 4));  // 911
    // Strings start with a length byte counted in GBK bytes, not characters: two characters of two
    // bytes each give 4.
    put(4, "\x04" + utf8ToGbk("玫瑰"));
    // The literal is split because "\x01A" would be read as a single hex escape.
    put(15,
        "\x01"
        "A");
    // 0x2710 is 10000. Bytes 30 to 33 after it keep the filler, and none of the values checked may
    // depend on them.
    put(26, std::string("\x10\x27\x00\x00", 4));  // 10000
    put(34, "\x02" + utf8ToGbk("朵"));
    put(40, std::string("\x00", 1));
    put(41, "\x08rose.bmp");
    put(62, "\x08rose.gif");
    const GiftRecord read = TGift::readRecord(record);
    EXPECT_EQ(read.id, 911);
    EXPECT_EQ(read.name, "玫瑰");  // bytes after the stated length are ignored
    EXPECT_EQ(read.category, "A");
    EXPECT_EQ(read.price, 10000);
    EXPECT_EQ(read.unit, "朵");
    EXPECT_FALSE(read.greeting);
    EXPECT_EQ(read.panelPicture, "rose.bmp");
    EXPECT_EQ(read.chatPicture, "rose.gif");
}

TEST(Gift, ALengthByteBeyondItsFieldReadsOnlyTheField) {
    std::vector<std::uint8_t> record(TGift::kRecordSizeBytes, 'x');
    // A length of 255 has to be cut to the field's size, or the name would run on into the fields
    // behind it.
    record[TGift::kNameOffset] = 0xFF;
    record[TGift::kChatPictureOffset] = 0xFF;
    const GiftRecord read = TGift::readRecord(record);
    EXPECT_EQ(read.name, std::string(TGift::kNameBytes, 'x'));
    EXPECT_EQ(read.chatPicture, std::string(TGift::kPictureBytes, 'x'));
}

TEST(Gift, CategoriesComeOnceInOrderOfFirstAppearance) {
    const std::vector<GiftRecord> gifts = {gift(1, "one", "A"), gift(2, "two", "B"),
                                           gift(3, "three", "A")};
    const TGift catalogue(fileOf(gifts));
    ASSERT_EQ(catalogue.giftCount(), 3);
    for (int i = 0; i < 3; ++i) expectSameGift(catalogue.giftAt(i), gifts[i]);
    // The third gift repeats "A" and adds no category, so the valid indexes are 0 and 1.
    ASSERT_EQ(catalogue.categoryCount(), 2);
    EXPECT_EQ(catalogue.categoryName(0), "A");
    EXPECT_EQ(catalogue.categoryName(1), "B");
    // An index outside the range, negative ones included, gives an empty name here and a null
    // pointer from giftAt.
    EXPECT_EQ(catalogue.categoryName(2), "");
    EXPECT_EQ(catalogue.categoryName(-1), "");
    EXPECT_EQ(catalogue.giftAt(3), nullptr);
    EXPECT_EQ(catalogue.giftAt(-1), nullptr);
}

TEST(Gift, LookupReturnsTheFirstRecordOfAnIdAndNothingForAnUnknownId) {
    const TGift catalogue(
        fileOf({gift(5, "first", "A"), gift(6, "other", "A"), gift(5, "second", "B")}));
    ASSERT_NE(catalogue.findGift(5), nullptr);
    EXPECT_EQ(catalogue.findGift(5)->name, "first");
    // Comparing pointers shows that both calls lead to the same stored record, not to copies.
    EXPECT_EQ(catalogue.findGift(5), catalogue.giftAt(0));
    EXPECT_EQ(catalogue.findGift(6), catalogue.giftAt(1));
    EXPECT_EQ(catalogue.findGift(7), nullptr);
    // The second record with id 5 is hidden from findGift but is still counted and reachable by
    // index.
    EXPECT_EQ(catalogue.giftCount(), 3);
}

TEST(Gift, AFileCutOffMidRecordKeepsItsCompleteRecords) {
    const std::vector<GiftRecord> gifts = {gift(1, "one", "A"), gift(2, "two", "B")};
    const std::vector<std::uint8_t> whole = fileOf(gifts);
    // The two extremes: the second record lacks one byte, or only one byte of it is left. Either
    // way it must be dropped whole.
    for (const std::size_t cut : {std::size_t{1}, TGift::kRecordSizeBytes - 1}) {
        const std::vector<std::uint8_t> bytes(whole.begin(),
                                              whole.end() - static_cast<std::ptrdiff_t>(cut));
        const TGift catalogue(bytes);
        ASSERT_EQ(catalogue.giftCount(), 1) << cut;
        expectSameGift(catalogue.giftAt(0), gifts[0]);
        // The category of the dropped record must not appear either.
        EXPECT_EQ(catalogue.categoryCount(), 1) << cut;
        EXPECT_EQ(catalogue.findGift(2), nullptr) << cut;
    }
}

TEST(Gift, ReadsTheFileAndAMissingFileGivesAnEmptyCatalogue) {
    const TempFolder folder;
    const std::vector<std::uint8_t> bytes = fileOf({gift(1, "玫瑰", "鲜花")});
    // Built from iterators, the string keeps every zero byte of the record. The literal file name
    // also checks kFileName, which is used to read it back.
    folder.writeFile("Gift.dat", std::string(bytes.begin(), bytes.end()));
    const TGift catalogue(folder.path() / TGift::kFileName);
    ASSERT_EQ(catalogue.giftCount(), 1);
    EXPECT_EQ(catalogue.giftAt(0)->name, "玫瑰");

    const TGift missing(folder.path() / "absent.dat");
    EXPECT_EQ(missing.giftCount(), 0);
    EXPECT_EQ(missing.categoryCount(), 0);
}

TEST(Gift, SingledOutGiftsAreRecognisedByIdNameAndCategory) {
    // gift() sets the greeting flag in every row, so the false values in the last column come from
    // the gift itself; here they are the four in the "卡券" category. The two fireworks rows show
    // that the "Flash" category is matched with its exact case.
    const struct {
        GiftRecord gift;
        bool chosenReceiver, goldCard, brick, flash, asksForGreeting;
    } cases[] = {
        {gift(1, "玫瑰", "鲜花"), false, false, false, false, true},
        {gift(911, "千里传情", "卡券"), true, false, false, false, false},
        {gift(2, "弥朵金卡", "卡券"), false, true, false, false, false},
        {gift(3, "弥朵银卡", "卡券"), false, false, false, false, false},
        {gift(4, "支票", "卡券"), false, false, false, false, false},
        {gift(5, "板砖", "互动"), false, false, true, false, true},
        {gift(6, "烟花", "Flash"), false, false, false, true, true},
        {gift(7, "烟花", "flash"), false, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.gift.isChosenReceiverGift(), c.chosenReceiver) << c.gift.name;
        EXPECT_EQ(c.gift.isGoldCard(), c.goldCard) << c.gift.name;
        EXPECT_EQ(c.gift.isBrick(), c.brick) << c.gift.name;
        EXPECT_EQ(c.gift.isFlash(), c.flash) << c.gift.name;
        EXPECT_EQ(c.gift.asksForGreeting(), c.asksForGreeting) << c.gift.name;
    }
    GiftRecord quiet = gift(1, "玫瑰", "鲜花");
    // The flag is needed as well: this gift asks for a greeting in the table above and stops once
    // the flag is off.
    quiet.greeting = false;
    EXPECT_FALSE(quiet.asksForGreeting());
}

// The catalogue the build writes from resources/gifts.tsv.
TEST(Gift, TheShippedCatalogueHoldsTheSingledOutGifts) {
    const TGift catalogue(std::filesystem::path(KIV_PROGRAM_FOLDER) / TGift::kFileName);
    // A missing file would give an empty catalogue, so this stops the test early. The lower bound
    // leaves room for more gifts.
    ASSERT_GE(catalogue.giftCount(), 30);
    ASSERT_NE(catalogue.findGift(TGift::kChosenReceiverGiftId), nullptr);
    const std::vector<std::string> singled = {"弥朵金卡", "弥朵银卡", "支票", "板砖"};
    for (const std::string& name : singled) {
        bool found = false;
        // Lookup goes by id only, so a name is searched for over all records.
        for (int i = 0; i < catalogue.giftCount(); ++i) found |= catalogue.giftAt(i)->name == name;
        EXPECT_TRUE(found) << name;
    }
    bool flash = false;
    for (int i = 0; i < catalogue.categoryCount(); ++i)
        flash |= catalogue.categoryName(i) == "Flash";
    // The category must be spelled exactly this way, or isFlash would not recognise its gifts.
    EXPECT_TRUE(flash);
    EXPECT_GE(catalogue.categoryCount(), 4);
}

}  // namespace
}  // namespace kiv
