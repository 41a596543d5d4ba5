#pragma once

#include <QFrame>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QPushButton;

namespace kiv {

// One open room as its tab knows it.
struct RoomTab {
    std::int32_t roomId = 0;
    std::string name;  // the room's whole name
};

// What every tab row shows; the hall keeps it and hands it to each row.
struct RoomTabState {
    std::vector<RoomTab> rooms;          // the open rooms, in tab order
    std::optional<std::int32_t> onShow;  // none while the hall page is on show
    std::set<std::int32_t> marked;       // rooms whispered to while hidden
};

// A row of room tabs: the hall button, one tab per open room and, while a room is on show, the
// button that closes it. A tab's object name is its skin element: "atroom" for the room on
// show, "roomnamebutton" for a room whispered to while hidden, "toolbutton" for the rest.
class RoomTabBar final : public QFrame {
    Q_OBJECT

public:
    static constexpr int kTabs = 6;
    static constexpr std::size_t kCaptionBytes = 12;

    // `pictureFolder` ends in a path separator; kivControl/0.png, 1.png and 2.png in it are the
    // icons of the hall button, the tabs and the close button, when present.
    RoomTabBar(const QString& hallCaption, const QString& pictureFolder, QWidget* parent = nullptr);

    void setState(const RoomTabState& state);
    const RoomTabState& state() const { return state_; }

    // The first 12 characters of a room's name, counted as the single-byte form counts them
    // and never cutting a double-byte character in half.
    static QString tabCaption(std::string_view roomName);

    QPushButton* hallButton() const { return hall_; }
    // Null for an index outside 0..kTabs-1.
    QPushButton* tab(int index) const;
    QPushButton* closeButton() const { return close_; }

signals:
    void hallClicked();
    void tabClicked(std::int32_t roomId);
    // The close button asks to close the room on show.
    void closeClicked(std::int32_t roomId);

private:
    QPushButton* makeButton(const QString& caption, const QString& icon);
    const char* skinElement(std::int32_t roomId) const;

    RoomTabState state_;
    QPushButton* hall_ = nullptr;
    std::array<QPushButton*, kTabs> tabs_{};
    QPushButton* close_ = nullptr;
};

}  // namespace kiv
