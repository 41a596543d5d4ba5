#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/MemberRecord.h"
#include "room/MemberView.h"

namespace kiv {

// The members present in one room, in order of arrival, and the views that show them. The
// store owns every record; views are told of each change in the order they were attached.
class TUserManage {
public:
    TUserManage() = default;
    TUserManage(const TUserManage&) = delete;
    TUserManage& operator=(const TUserManage&) = delete;

    // A view attached twice is offered nothing the second time.
    void attachView(MemberView& view);
    // Nothing when the id is already present: the stored record keeps its fields.
    MemberRecord* add(const MemberRecord& member);
    bool remove(std::int32_t userId);

    std::size_t count() const { return members_.size(); }
    MemberRecord& at(std::size_t index) { return *members_.at(index); }
    const MemberRecord& at(std::size_t index) const { return *members_.at(index); }
    MemberRecord* find(std::int32_t userId);
    const MemberRecord* find(std::int32_t userId) const;

    // 0 for an id that is not present.
    std::uint8_t micState(std::int32_t userId) const;
    bool isGuestNonManager(std::int32_t userId) const;
    bool isRegisteredNonManager(std::int32_t userId) const;

    void refreshViews();
    void resyncViews();

private:
    bool isNonManagerOfType(std::int32_t userId, std::int16_t userType) const;

    std::vector<std::unique_ptr<MemberRecord>> members_;  // owned; views point into them
    std::vector<MemberView*> views_;
};

}  // namespace kiv
