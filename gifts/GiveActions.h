#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// A gift the user chose in the give panel: receiver id 0 with no name for the gift whose
// receiver is chosen later.
struct GiveGiftArgs {
    std::int32_t userId = 0;
    std::string nickName;
    std::int32_t userIdTo = 0;
    std::string nickNameTo;
    std::int32_t giftId = 0;
    std::int32_t giftNum = 0;
};

// What the give panel leaves to the room window. Both have to be answered, so that a window
// and the tests' fakes learn of a new one from the compiler.
class GiveActions {
public:
    virtual ~GiveActions() = default;

    virtual void giveGift(const GiveGiftArgs& gift) = 0;
    // The batch gift button.
    virtual void batchGift() = 0;
};

}  // namespace kiv
