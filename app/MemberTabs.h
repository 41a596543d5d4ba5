#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "room/RosterViews.h"

class QLineEdit;
class QTabWidget;

namespace kiv {

class RoomSession;
class TMemberPictures;
class TUserTreeView;

// The member column of the room window: the search box over the four member lists, each tab
// captioned with its list's caption.
class TMemberTabs final : public QWidget {
    Q_OBJECT

public:
    TMemberTabs(std::shared_ptr<const TMemberPictures> pictures, QWidget* parent = nullptr);

    // Once, when the room's roster exists: the views follow its lists and searches go to it.
    void showRoster(RoomSession& session);
    // Catches up every view and caption with the roster at once.
    void refresh();

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* searchBox() const { return search_; }
    TUserTreeView* view(RosterViews::Tab tab) const { return views_.at(tab); }

signals:
    void selectUser(std::int32_t userId);
    void operateUser(std::int32_t userId, const QPoint& screenPos);
    void dbUser(std::int32_t userId);

private:
    void listRepainted(std::size_t tab);
    void search(const QString& text);
    void refreshCaptions();

    QLineEdit* search_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<TUserTreeView*, RosterViews::kTabs> views_{};
    RoomSession* session_ = nullptr;
    // A removal sets its tab's caption after the list's repaint: captions follow once the
    // event loop runs again, which also spares the tab bar a relayout per member.
    QTimer captions_;
};

}  // namespace kiv
