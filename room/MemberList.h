#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "room/MemberView.h"

namespace kiv {

// The content of one member list view, without drawing: which members it holds, in which
// order, and which display set (management or level) its rows use. The owner decides through
// the accept handler which members the list takes.
class MemberList final : public MemberView {
public:
    struct Options {
        bool addUserSort = true;
        bool changeColor = true;  // rows use the management colour, else the level colour
        bool changePic = true;    // rows use the management picture, else the level picture
        bool changeOrder = true;  // sorted by the management order key, else the level key
    };
    // The member and the node count it would join; false refuses it.
    using AcceptHandler = std::function<bool(const MemberRecord& member, std::size_t count)>;
    // The id that went and the nodes left.
    using RemovedHandler = std::function<void(std::int32_t userId, std::size_t count)>;
    using RepaintHandler = std::function<void()>;
    // Which members the list holds, or their order, changed.
    using ChangedHandler = std::function<void()>;

    explicit MemberList(Options options) : options_(options) {}

    void setAcceptHandler(AcceptHandler handler) { accept_ = std::move(handler); }
    void setRemovedHandler(RemovedHandler handler) { removed_ = std::move(handler); }
    void setRepaintHandler(RepaintHandler handler) { repaint_ = std::move(handler); }
    void setChangedHandler(ChangedHandler handler) { changed_ = std::move(handler); }

    void addToView(MemberRecord& member) override;
    void removeFromView(std::int32_t userId) override;
    void updateInView(MemberRecord& member) override;
    void repaint() override;

    std::size_t count() const { return nodes_.size(); }
    const MemberRecord& at(std::size_t index) const { return *nodes_.at(index); }
    bool holds(std::int32_t userId) const;
    std::optional<std::size_t> indexOf(std::int32_t userId) const;
    // Takes the node at `from` out and puts it back before the node that was at `before`, or
    // at the end when `before` is past the last node.
    void moveNode(std::size_t from, std::size_t before);
    const Options& options() const { return options_; }

    std::uint32_t rowColour(const MemberRecord& member) const;
    std::string_view rowPicture(const MemberRecord& member) const;

private:
    std::uint8_t orderKey(const MemberRecord& member) const;
    std::size_t insertPosition(const MemberRecord& member) const;
    bool accepts(const MemberRecord& member, std::size_t count) const;
    void changed() const;

    Options options_;
    std::vector<MemberRecord*> nodes_;  // the store's records
    AcceptHandler accept_;
    RemovedHandler removed_;
    RepaintHandler repaint_;
    ChangedHandler changed_;
};

}  // namespace kiv
