#include <cstddef>
#include <cstdint>
#include <span>

#include "gifts/Gift.h"

// The input is Gift.dat: every whole record is read, the index finds each id, and the
// category list holds each record's category.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kiv::TGift catalogue(std::span<const std::uint8_t>(data, size));
    if (static_cast<std::size_t>(catalogue.giftCount()) != size / kiv::TGift::kRecordSizeBytes)
        __builtin_trap();
    for (int i = 0; i < catalogue.giftCount(); ++i) {
        const kiv::GiftRecord* gift = catalogue.giftAt(i);
        const kiv::GiftRecord* found = catalogue.findGift(gift->id);
        if (found == nullptr || found->id != gift->id) __builtin_trap();
        bool listed = false;
        for (int c = 0; c < catalogue.categoryCount(); ++c)
            listed |= catalogue.categoryName(c) == gift->category;
        if (!listed) __builtin_trap();
        gift->asksForGreeting();
    }
    if (!catalogue.categoryName(catalogue.categoryCount()).empty()) __builtin_trap();
    return 0;
}
