#pragma once

#include <cstdint>

#include "protocol/MemberRecord.h"

namespace kiv {

// A member list view as the roster store sees it. Views keep pointers to the store's records
// and own none of them.
class MemberView {
public:
    virtual ~MemberView() = default;

    virtual void addToView(MemberRecord& member) = 0;
    virtual void removeFromView(std::int32_t userId) = 0;
    // Re-decides a member after its record or the view's rules changed.
    virtual void updateInView(MemberRecord& member) = 0;
    virtual void repaint() = 0;
};

}  // namespace kiv
