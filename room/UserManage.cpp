/*
 * Keeps a room's member list and tells the attached views about arrivals and departures as they
 * happen. Lookups scan the list by user id, and the role and mic questions are answered from the
 * record found. Callers may change a record through the pointer they get from find or add; the
 * views are not told of that until resyncViews offers them the records again.
 */
#include "room/UserManage.h"

#include <algorithm>

namespace kiv {

// A view attached late is caught up by replaying the present members in list order.
void TUserManage::attachView(MemberView& view) {
    if (std::ranges::find(views_, &view) != views_.end()) return;
    views_.push_back(&view);
    for (const auto& member : members_) view.addToView(*member);
}

MemberRecord* TUserManage::add(const MemberRecord& member) {
    if (find(member.userId) != nullptr) return nullptr;
    // Each record has its own allocation, so growth of the vector leaves the pointers held by
    // views and callers valid.
    MemberRecord& stored = *members_.emplace_back(std::make_unique<MemberRecord>(member));
    for (MemberView* view : views_) view->addToView(stored);
    return &stored;
}

bool TUserManage::remove(std::int32_t userId) {
    const auto found = std::ranges::find_if(
        members_, [userId](const auto& member) { return member->userId == userId; });
    if (found == members_.end()) return false;
    // Views drop their pointers before the record goes.
    for (MemberView* view : views_) view->removeFromView(userId);
    members_.erase(found);
    return true;
}

MemberRecord* TUserManage::find(std::int32_t userId) {
    const auto found = std::ranges::find_if(
        members_, [userId](const auto& member) { return member->userId == userId; });
    return found == members_.end() ? nullptr : found->get();
}

const MemberRecord* TUserManage::find(std::int32_t userId) const {
    return const_cast<TUserManage*>(this)->find(userId);
}

std::uint8_t TUserManage::micState(std::int32_t userId) const {
    const MemberRecord* member = find(userId);
    return member == nullptr ? 0 : member->micState;
}

bool TUserManage::isGuestNonManager(std::int32_t userId) const {
    return isNonManagerOfType(userId, MemberRecord::kGuest);
}

bool TUserManage::isRegisteredNonManager(std::int32_t userId) const {
    return isNonManagerOfType(userId, MemberRecord::kRegistered);
}

// A managerLevel below 1 counts as no manager. An absent id is false for both user types, so false
// alone does not mean a manager.
bool TUserManage::isNonManagerOfType(std::int32_t userId, std::int16_t userType) const {
    const MemberRecord* member = find(userId);
    return member != nullptr && member->userType == userType && member->managerLevel < 1;
}

void TUserManage::refreshViews() {
    for (MemberView* view : views_) view->repaint();
}

void TUserManage::resyncViews() {
    for (MemberView* view : views_) {
        for (const auto& member : members_) view->updateInView(*member);
    }
}

}  // namespace kiv
