/*
 * Shows a member list as striped, selectable rows and turns mouse presses into signals carrying a
 * user id. The rows come from a model created in showList, while the delegate holds the row height
 * and the colours that the properties read and write. Painting is done in two passes: QTreeView
 * draws the members, then paintEmptyRows carries the stripes on below them.
 */
#include "app/UserListView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/MemberListModel.h"
#include "app/MemberRowDelegate.h"

namespace kiv {

TUserTreeView::TUserTreeView(std::shared_ptr<const TMemberPictures> pictures, QWidget* parent)
    : QTreeView(parent), delegate_(new TMemberRowDelegate(std::move(pictures), this)) {
    setObjectName(QStringLiteral("memberlist"));
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row under the mouse is drawn hot.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setAllColumnsShowFocus(true);
}

void TUserTreeView::showList(const MemberList& list) {
    model_ = new TMemberListModel(list, this);
    // Setting a model also gives the view its selection model; until then there is none.
    setModel(model_);
}

void TUserTreeView::sync() {
    if (model_ != nullptr) model_->sync();
}

int TUserTreeView::rowHeight() const {
    return delegate_->rowHeight();
}

void TUserTreeView::setRowHeight(int heightPx) {
    // A row needs a height for the stripes below the last one to advance.
    delegate_->setRowHeight(std::max(1, heightPx));
    // The view has already laid its rows out with the old height. This makes it measure them
    // again, once control returns to the event loop.
    scheduleDelayedItemsLayout();
}

// Qt keeps the current row and the selected row apart, so a row can be current without being
// selected. Before showList the current index is invalid, and the first test returns before the
// missing selection model is touched.
std::int32_t TUserTreeView::selectedUserId() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return 0;
    return current.data(TMemberListModel::kUserIdRole).toInt();
}

QColor TUserTreeView::oddRowColour() const {
    return delegate_->colours().odd;
}
// The setters change only the delegate's colours; a new colour shows when the rows are next
// painted.
void TUserTreeView::setOddRowColour(const QColor& colour) {
    delegate_->colours().odd = colour;
}
QColor TUserTreeView::evenRowColour() const {
    return delegate_->colours().even;
}
void TUserTreeView::setEvenRowColour(const QColor& colour) {
    delegate_->colours().even = colour;
}
QColor TUserTreeView::hotRowColour() const {
    return delegate_->colours().hot;
}
void TUserTreeView::setHotRowColour(const QColor& colour) {
    delegate_->colours().hot = colour;
}
QColor TUserTreeView::selectedRowColour() const {
    return delegate_->colours().selected;
}
void TUserTreeView::setSelectedRowColour(const QColor& colour) {
    delegate_->colours().selected = colour;
}
QColor TUserTreeView::plainTextColour() const {
    return delegate_->colours().plainText;
}
void TUserTreeView::setPlainTextColour(const QColor& colour) {
    delegate_->colours().plainText = colour;
}

// The row is made current before the signals go out, for the right button too, so their receivers
// find this member current. A press below the last row emits nothing.
void TUserTreeView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) return;
    setCurrentIndex(at);
    const std::int32_t userId = at.data(TMemberListModel::kUserIdRole).toInt();
    if (event->button() == Qt::LeftButton) emit selectUser(userId);
    if (event->button() == Qt::RightButton) {
        emit operateUser(userId, event->globalPosition().toPoint());
    }
}

void TUserTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    const std::int32_t userId = selectedUserId();
    if (userId != 0) emit dbUser(userId);
}

// The base class paints first, and its painter on the viewport is finished before paintEmptyRows
// opens another.
void TUserTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    paintEmptyRows();
}

// Below the last member the stripes go on to the bottom of the view.
void TUserTreeView::paintEmptyRows() {
    // With no members the stripes start at the top and fill the view. Otherwise they start under
    // the last row and go on counting from its number, so the colours stay in sequence: after 3
    // rows ending at pixel 56, stripe 3 starts at 57 and, with a row height of 18, stripe 4 at 76.
    const int rows = model_ == nullptr ? 0 : model_->rowCount();
    int top = 0;
    if (rows > 0) {
        const QRect last = visualRect(model_->index(rows - 1, 0));
        top = last.bottom() + 1;
    }
    const int step = rowHeight() + 1;
    QPainter painter(viewport());
    for (int row = rows; top < viewport()->height(); ++row, top += step) {
        painter.fillRect(QRect(0, top, viewport()->width(), step), delegate_->stripeColour(row));
    }
}

}  // namespace kiv
