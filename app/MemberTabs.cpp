/*
 * Builds the search box and one view per roster list, and keeps views and captions in step with a
 * room session. A list's repaint syncs its view at once but merely schedules the captions, while a
 * search or refresh updates everything directly. The same number indexes views_, the tab widget
 * and RosterViews::Tab, so the tabs have to be added in that order.
 */
#include "app/MemberTabs.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/UserListView.h"
#include "app/texts.h"
#include "room/RoomSession.h"

namespace kiv {

TMemberTabs::TMemberTabs(std::shared_ptr<const TMemberPictures> pictures, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("membersearch"));
    search_->setPlaceholderText(QString::fromUtf8(ui::kMemberSearchHint));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &TMemberTabs::search);
    layout->addWidget(search_);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("membertabs"));
    tabs_->setDocumentMode(true);
    // Four short tabs: the column is as wide as they need rather than hiding one behind arrows.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    for (std::size_t tab = 0; tab < RosterViews::kTabs; ++tab) {
        auto* view = new TUserTreeView(pictures, tabs_);
        connect(view, &TUserTreeView::selectUser, this, &TMemberTabs::selectUser);
        connect(view, &TUserTreeView::operateUser, this, &TMemberTabs::operateUser);
        connect(view, &TUserTreeView::dbUser, this, &TMemberTabs::dbUser);
        views_.at(tab) = view;
        tabs_->addTab(view, QString());
    }
    layout->addWidget(tabs_, 1);
    // An interval of 0 fires on the next pass of the event loop, and restarting a pending timer
    // leaves one timeout, so a burst of repaints ends in one refresh.
    captions_.setSingleShot(true);
    captions_.setInterval(0);
    connect(&captions_, &QTimer::timeout, this, &TMemberTabs::refreshCaptions);
}

void TMemberTabs::showRoster(RoomSession& session) {
    session_ = &session;
    for (std::size_t tab = 0; tab < RosterViews::kTabs; ++tab) {
        MemberList& list = session.views().list(static_cast<RosterViews::Tab>(tab));
        views_.at(tab)->showList(list);
        // The handler holds `this` and stays in the list, so the column has to outlive the list's
        // repaints.
        list.setRepaintHandler([this, tab] { listRepainted(tab); });
    }
    refreshCaptions();
}

void TMemberTabs::refresh() {
    for (TUserTreeView* view : views_) view->sync();
    refreshCaptions();
}

void TMemberTabs::listRepainted(std::size_t tab) {
    // Not put off like the captions: the rows rest on record pointers that may be freed after the
    // repaint.
    views_.at(tab)->sync();
    captions_.start();
}

void TMemberTabs::search(const QString& text) {
    // Until showRoster has run there is no roster to search.
    if (session_ == nullptr) return;
    session_->search(toUtf8(text));
    // A resync takes members out without a repaint.
    refresh();
}

void TMemberTabs::refreshCaptions() {
    if (session_ == nullptr) return;
    const RosterViews& views = session_->views();
    for (std::size_t tab = 0; tab < RosterViews::kTabs; ++tab) {
        tabs_->setTabText(static_cast<int>(tab),
                          fromUtf8(views.caption(static_cast<RosterViews::Tab>(tab))));
    }
    // Counts grow the captions: the column widens with them.
    setMinimumWidth(tabs_->tabBar()->sizeHint().width());
}

}  // namespace kiv
