/*
 * Keeps a fixed row of buttons in step with a RoomTabState. The constructor builds the hall
 * button, the tabs and the close button once; setState stores a copy of the state and fills,
 * restyles, shows or hides them from it. Clicks go the other way: they read the stored state to
 * find the room id and leave as signals, so the row itself never changes which room is on show.
 */
#include "app/RoomTabBar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

#include "app/QtText.h"
#include "app/texts.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

constexpr int kTabWidth = 100;
constexpr int kTabHeight = 30;
constexpr int kIconSide = 18;
constexpr int kMarginPx = 6;

// A button's style sheet rules follow its object name only after a new polish.
void setSkinElement(QPushButton* button, const char* element) {
    const QString name = QString::fromLatin1(element);
    // Polishing again makes the style work out its rules anew, so an unchanged name is left alone.
    if (button->objectName() == name) return;
    button->setObjectName(name);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace

RoomTabBar::RoomTabBar(const QString& hallCaption, const QString& pictureFolder, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("toolpanel"));
    // The bar is 30 + 2 * 6 = 42 pixels high, which just holds a button and the layout's upper and
    // lower margins.
    setFixedHeight(kTabHeight + 2 * kMarginPx);
    const auto icon = [&pictureFolder](int n) {
        return pictureFolder + QStringLiteral("kivControl/%1.png").arg(n);
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, kMarginPx, 8, kMarginPx);
    layout->setSpacing(4);
    hall_ = makeButton(hallCaption, icon(0));
    hall_->setObjectName(QStringLiteral("toolbutton"));
    connect(hall_, &QPushButton::clicked, this, &RoomTabBar::hallClicked);
    layout->addWidget(hall_);
    for (int i = 0; i < kTabs; ++i) {
        QPushButton* tab = makeButton(QString::fromUtf8(ui::kRoomTabDefault), icon(1));
        tab->setObjectName(QStringLiteral("toolbutton"));
        // A tab stays hidden until setState gives it a room; the button and its connection are
        // reused for whatever room comes to this position.
        tab->hide();
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // The room is looked up at click time, because this position may hold another room
            // after a setState; a position without a room emits nothing.
            const auto position = static_cast<std::size_t>(i);
            if (position < state_.rooms.size()) emit tabClicked(state_.rooms[position].roomId);
        });
        tabs_[static_cast<std::size_t>(i)] = tab;
        layout->addWidget(tab);
    }
    layout->addStretch();
    close_ = makeButton(QString::fromUtf8(ui::kCloseRoomButton), icon(2));
    close_->setObjectName(QStringLiteral("closeRoomButton"));
    close_->setToolTip(QString::fromUtf8(ui::kCloseRoomButton));
    close_->hide();
    connect(close_, &QPushButton::clicked, this, [this] {
        // onShow is empty while the hall page is on show, and must not be dereferenced then.
        if (state_.onShow) emit closeClicked(*state_.onShow);
    });
    layout->addWidget(close_);
}

QPushButton* RoomTabBar::makeButton(const QString& caption, const QString& icon) {
    auto* button = new QPushButton(caption, this);
    button->setFixedSize(kTabWidth, kTabHeight);
    button->setIconSize(QSize(kIconSide, kIconSide));
    // Without its picture file a button shows just its caption.
    if (QFile::exists(icon)) button->setIcon(QIcon(icon));
    return button;
}

QString RoomTabBar::tabCaption(std::string_view roomName) {
    return fromUtf8(cutDoubleByteText(roomName, kCaptionBytes));
}

QPushButton* RoomTabBar::tab(int index) const {
    if (index < 0 || index >= kTabs) return nullptr;
    return tabs_[static_cast<std::size_t>(index)];
}

void RoomTabBar::setState(const RoomTabState& state) {
    state_ = state;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        QPushButton* tab = tabs_[i];
        // With two open rooms, tabs 0 and 1 are filled and 2 to 5 are cleared and hidden; a
        // seventh room would get no tab.
        if (i >= state_.rooms.size()) {
            tab->setText(QString::fromUtf8(ui::kRoomTabUnused));
            tab->setToolTip({});
            setSkinElement(tab, "toolbutton");
            tab->hide();
            continue;
        }
        const RoomTab& room = state_.rooms[i];
        tab->setText(tabCaption(room.name));
        // The caption may be cut short, so the tooltip carries the whole name.
        tab->setToolTip(fromUtf8(room.name));
        setSkinElement(tab, skinElement(room.roomId));
        tab->show();
    }
    close_->setVisible(state_.onShow.has_value());
}

const char* RoomTabBar::skinElement(std::int32_t roomId) const {
    // The room on show wins over a mark: with onShow 7 and marked {7, 9}, room 7 is "atroom" and
    // room 9 "roomnamebutton". An empty onShow equals no id, so no tab is "atroom" then.
    if (state_.onShow == roomId) return "atroom";
    if (state_.marked.contains(roomId)) return "roomnamebutton";
    return "toolbutton";
}

}  // namespace kiv
