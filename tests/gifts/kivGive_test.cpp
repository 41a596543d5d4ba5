/*
 * Runs the gift panel with no window: a four-record catalogue is packed into bytes, read back
 * through TGift and given to the panel with a stub that says which pictures exist. Tests then pick
 * tabs, type counts, choose receivers and click gifts, and read either the panel's own state or
 * the calls kept by the recording actions object. GoogleTest builds the fixture anew for each
 * test, so no receiver, count or recorded call carries over.
 */
#include "gifts/kivGive.h"

#include <gtest/gtest.h>

#include <set>

#include "gifts/Gift.h"

namespace kiv {
namespace {

// Record i starts at i * kRecordSizeBytes with no header before it, so a record's position in the
// list is also its index in the catalogue.
std::vector<std::uint8_t> giftBytes(const std::vector<GiftRecord>& gifts) {
    std::vector<std::uint8_t> bytes(gifts.size() * TGift::kRecordSizeBytes);
    for (std::size_t i = 0; i < gifts.size(); ++i)
        TGift::writeRecord(gifts[i], std::span(bytes).subspan(i * TGift::kRecordSizeBytes,
                                                              TGift::kRecordSizeBytes));
    return bytes;
}

GiftRecord gift(std::int32_t id, std::string category, std::int32_t price, std::string picture) {
    GiftRecord record;
    record.id = id;
    record.name = "g" + std::to_string(id);
    record.category = std::move(category);
    record.price = price;
    record.panelPicture = std::move(picture);
    return record;
}

struct GiveCall {
    std::int32_t to;
    std::string toName;
    std::int32_t giftId;
    std::int32_t count;
};

// Records what the panel leaves to the room window.
class RecordingGiveActions final : public GiveActions {
public:
    // The sender is checked here, on each give, against what the fixture passed to setUp; GiveCall
    // therefore keeps just the fields that differ between tests.
    void giveGift(const GiveGiftArgs& gift) override {
        EXPECT_EQ(gift.userId, 1001);
        EXPECT_EQ(gift.nickName, "我");
        calls.push_back({gift.userIdTo, gift.nickNameTo, gift.giftId, gift.giftNum});
    }
    void batchGift() override { ++batches; }

    std::vector<GiveCall> calls;
    int batches = 0;
};

class GiveTest : public ::testing::Test {
protected:
    // The category 普通 appears at indices 0 and 2 with Flash between them, so grouping by category
    // differs from plain catalogue order. A path containing "missing" counts as a picture that is
    // not there.
    GiveTest()
        : catalogue_(
              giftBytes({gift(1, "普通", 10, "a.bmp"), gift(2, "Flash", 500, "b.bmp"),
                         gift(3, "普通", 20, "missing.bmp"), gift(911, "特殊", 0, "c.bmp")})),
          give_(actions_,
                [](const std::string& path) { return path.find("missing") == std::string::npos; }) {
        give_.setUp(1001, "我", catalogue_, "/res/");
    }

    // Members are initialised in this order: give_ is constructed from actions_, and calls_ refers
    // into it, so actions_ has to come before both.
    TGift catalogue_;
    RecordingGiveActions actions_;
    TkivGive give_;
    std::vector<GiveCall>& calls_ = actions_.calls;
};

TEST_F(GiveTest, TabsFollowTheCategoriesAndImagesStayAlignedWithRecords) {
    ASSERT_EQ(give_.tabs().size(), 3u);
    EXPECT_EQ(give_.tabs()[0].caption, "普通");
    // These are catalogue indices, not gift ids: ids 1 and 3 sit at indices 0 and 2.
    EXPECT_EQ(give_.tabs()[0].records, (std::vector<int>{0, 2}));
    EXPECT_EQ(give_.tabs()[1].caption, "Flash");
    EXPECT_EQ(give_.tabs()[2].records, std::vector<int>{3});
    // The absent picture leaves an empty string at index 2; dropping it would shift gift 911's
    // picture from index 3 to 2.
    EXPECT_EQ(give_.images(), (std::vector<std::string>{"/res/kivGive/a.bmp", "/res/kivGive/b.bmp",
                                                        "", "/res/kivGive/c.bmp"}));
}

TEST_F(GiveTest, HintsShowThePriceExceptForFlash) {
    EXPECT_EQ(TkivGive::itemHint(*catalogue_.giftAt(0)), "单价:10");
    EXPECT_EQ(TkivGive::itemHint(*catalogue_.giftAt(1)), "");
}

TEST_F(GiveTest, CountBoxRules) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Too large a number is capped, not cut short: 12345 becomes 9999, not 1234. Empty or zero
    // input becomes 1, leading zeros go, and a letter is skipped while the digits after it still
    // count. The twenty-digit entry does not fit in 64 bits, so the cap has to hold for input that
    // would overflow an integer.
    const Case cases[] = {
        {"0", "1"},       {"", "1"},        {"12345", "9999"},
        {"9998", "9998"}, {"9999", "9999"}, {"00", "1"},
        {"0520", "520"},  {"12a3", "123"},  {"99999999999999999999", "9999"},
    };
    for (const Case& c : cases) {
        give_.setCountText(c.typed);
        EXPECT_EQ(give_.countText(), c.shown) << c.typed;
    }
    for (const char key : {'0', '9', '\b'}) EXPECT_TRUE(TkivGive::acceptsCountKey(key));
    for (const char key : {'a', '-', ' ', '.'}) EXPECT_FALSE(TkivGive::acceptsCountKey(key));
    EXPECT_EQ(TkivGive::kCountPresets.front(), "11");
    EXPECT_EQ(TkivGive::kCountPresets.back(), "9999");
}

TEST_F(GiveTest, FlashTabForcesOneAndDisablesTheCount) {
    // A count other than 1 is set first, so the 1 below can only come from choosing the Flash tab.
    give_.setCountText("38");
    give_.selectTab(1);
    EXPECT_EQ(give_.countText(), "1");
    EXPECT_FALSE(give_.countEnabled());
    give_.selectTab(0);
    EXPECT_TRUE(give_.countEnabled());
}

TEST_F(GiveTest, ClickingAGiftGivesToTheSelectedReceiverAndResetsTheCount) {
    give_.addTarget(42, "小红");
    give_.setCountText("99");
    // Tab 0 holds records 0 and 2, so its item 1 is record 2, which is gift id 3.
    give_.clickGift(0, 1);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].to, 42);
    EXPECT_EQ(calls_[0].toName, "小红");
    EXPECT_EQ(calls_[0].giftId, 3);
    EXPECT_EQ(calls_[0].count, 99);
    EXPECT_EQ(give_.countText(), "1");
}

TEST_F(GiveTest, WithoutAReceiverOnlyGift911IsGiven) {
    give_.clickGift(0, 0);
    EXPECT_TRUE(calls_.empty());
    // Tab 2 holds record 3, gift 911, which goes out with receiver id 0 and an empty name.
    give_.clickGift(2, 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].to, 0);
    EXPECT_EQ(calls_[0].toName, "");
    EXPECT_EQ(calls_[0].giftId, 911);
    give_.clickGift(0, 5);  // no such item
    give_.clickGift(7, 0);  // no such tab
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(GiveTest, AddTargetSelectsAnExistingEntryAndRemoveTargetDropsIt) {
    give_.addTarget(42, "小红");
    give_.addTarget(7, "阿明");
    // Adding 42 again makes no third row; it moves the selection back to row 0.
    give_.addTarget(42, "小红");
    ASSERT_EQ(give_.receivers().size(), 2u);
    EXPECT_EQ(give_.selectedReceiver(), 0);
    give_.removeTarget(99);
    EXPECT_EQ(give_.receivers().size(), 2u);
    give_.selectReceiver(1);
    // Row 1, member 7, is selected. Removing row 0 moves that member up, so the selection has to
    // become 0 to stay on the same person.
    give_.removeTarget(42);
    EXPECT_EQ(give_.selectedReceiver(), 0);
    EXPECT_EQ(give_.receivers()[0].id, "7");
    give_.removeTarget(7);
    EXPECT_EQ(give_.selectedReceiver(), -1);
    // With the last receiver gone, an ordinary gift is refused again, as if none had ever been
    // added.
    give_.clickGift(0, 0);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(GiveTest, AnonymityAndBatchButton) {
    EXPECT_FALSE(give_.isAnonymous());
    give_.setAnonymous(true);
    EXPECT_TRUE(give_.isAnonymous());
    EXPECT_EQ(actions_.batches, 0);
    give_.clickBatch();
    EXPECT_EQ(actions_.batches, 1);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace kiv
