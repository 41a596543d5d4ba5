/*
 * Keeps one view's rows as an ordered vector of pointers to records it does not own, so a record
 * must stay at its address while listed. New members pass the accept rule and go in at their
 * sorted position; an update applies the rule again and adds or drops the row. The optional
 * notification handlers run after the vector has changed.
 */
#include "room/MemberList.h"

#include <algorithm>

namespace kiv {

// The id must not be listed yet: no duplicate is looked for here, while updateInView searches
// first.
void MemberList::addToView(MemberRecord& member) {
    if (!accepts(member, nodes_.size())) return;
    const auto position = static_cast<std::ptrdiff_t>(insertPosition(member));
    nodes_.insert(nodes_.begin() + position, &member);
    changed();
    repaint();
}

void MemberList::removeFromView(std::int32_t userId) {
    const auto found = std::ranges::find_if(
        nodes_, [userId](const MemberRecord* node) { return node->userId == userId; });
    if (found != nodes_.end()) {
        nodes_.erase(found);
        changed();
    }
    repaint();
    // Runs even when the id was not listed, with the count unchanged.
    if (removed_) removed_(userId, nodes_.size());
}

void MemberList::updateInView(MemberRecord& member) {
    const auto found = std::ranges::find_if(
        nodes_, [&member](const MemberRecord* node) { return node->userId == member.userId; });
    if (found == nodes_.end()) {
        addToView(member);
        return;
    }
    // The member's own row is left out of the count: with 5 rows the handler gets 4, as if the
    // member were joining.
    if (!accepts(member, nodes_.size() - 1)) {
        nodes_.erase(found);
        changed();
    }
}

void MemberList::changed() const {
    if (changed_) changed_();
}

void MemberList::repaint() {
    if (repaint_) repaint_();
}

bool MemberList::holds(std::int32_t userId) const {
    return std::ranges::any_of(
        nodes_, [userId](const MemberRecord* node) { return node->userId == userId; });
}

std::optional<std::size_t> MemberList::indexOf(std::int32_t userId) const {
    const auto found = std::ranges::find_if(
        nodes_, [userId](const MemberRecord* node) { return node->userId == userId; });
    if (found == nodes_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - nodes_.begin());
}

void MemberList::moveNode(std::size_t from, std::size_t before) {
    if (from >= nodes_.size() || from == before) return;
    MemberRecord* moved = nodes_[from];
    // Held by pointer because the erase shifts later indexes: moving 0 before 2 in A B C D gives B
    // A C D.
    MemberRecord* target = before < nodes_.size() ? nodes_[before] : nullptr;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(from));
    const auto at = target == nullptr ? nodes_.end() : std::ranges::find(nodes_, target);
    nodes_.insert(at, moved);
    changed();
}

std::uint32_t MemberList::rowColour(const MemberRecord& member) const {
    return options_.changeColor ? member.manageColour : member.levelColour;
}

std::string_view MemberList::rowPicture(const MemberRecord& member) const {
    return options_.changePic ? member.managePicture : member.levelPicture;
}

std::uint8_t MemberList::orderKey(const MemberRecord& member) const {
    return options_.changeOrder ? member.manageOrder : member.levelOrder;
}

std::size_t MemberList::insertPosition(const MemberRecord& member) const {
    if (!options_.addUserSort) return nodes_.size();
    const std::uint8_t key = orderKey(member);
    // Ascending key, then ascending id: with key 1 id 9 and key 3 id 4 listed, key 3 id 2 goes in
    // at 1. The scan needs no sorted rows, which moveNode may have rearranged.
    const auto before = std::ranges::find_if(nodes_, [&](const MemberRecord* node) {
        const std::uint8_t nodeKey = orderKey(*node);
        return nodeKey > key || (nodeKey == key && node->userId > member.userId);
    });
    return static_cast<std::size_t>(before - nodes_.begin());
}

bool MemberList::accepts(const MemberRecord& member, std::size_t count) const {
    // Id 0 is no member unless the owner takes it: a broken record must not become a row.
    if (!accept_) return member.userId != 0;
    return accept_(member, count);
}

}  // namespace kiv
