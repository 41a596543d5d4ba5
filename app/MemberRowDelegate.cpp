/*
 * Paints a member row in layers: background, the two text lines, then the pictures over them. The
 * record comes from the TMemberListModel behind the index, and nothing is drawn for another model
 * or a row out of range. Positions are counted from the row's left edge for the head, text and
 * muted mark, and from its right edge for the mic and level pictures, so a wider row gives its
 * extra room to the text.
 */
#include "app/MemberRowDelegate.h"

#include <QPainter>

#include <algorithm>

#include "app/MemberListModel.h"
#include "app/MemberPictures.h"
#include "app/QtText.h"
#include "app/texts.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

constexpr int kFontPt = 9;
constexpr int kTextGapPx = 5;
constexpr int kMicFromRightPx = 17;
constexpr int kLevelFromRightPx = 34;
constexpr int kMutedLeftPx = 30;
constexpr int kMutedAboveBottomPx = 10;

// Pictures sit centred on the row's middle.
void drawCentred(QPainter& painter, int left, const QRect& row, const QPixmap& picture) {
    if (picture.isNull()) return;
    // A 32 px picture in a 34 px row starts 1 px down; one taller than the row is cut by paint's
    // clip.
    painter.drawPixmap(left, row.top() + (row.height() - picture.height()) / 2, picture);
}

}  // namespace

TMemberRowDelegate::TMemberRowDelegate(std::shared_ptr<const TMemberPictures> pictures,
                                       QObject* parent)
    : QStyledItemDelegate(parent), pictures_(std::move(pictures)) {}

QColor TMemberRowDelegate::stripeColour(int row) const {
    return row % 2 == 1 ? colours_.odd : colours_.even;
}

QSize TMemberRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight_};
}

void TMemberRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const TMemberListModel*>(index.model());
    const MemberRecord* member = model == nullptr ? nullptr : model->member(index);
    if (member == nullptr) return;
    painter->save();
    painter->setClipRect(option.rect);
    paintBackground(*painter, option, index.row());
    const MemberList& list = model->list();
    QColor text = index.data(Qt::ForegroundRole).value<QColor>();
    if (text == QColor(Qt::black)) text = colours_.plainText;
    paintTexts(*painter, option.rect, *member, text);
    paintPictures(*painter, option.rect, *member, list.rowPicture(*member));
    painter->restore();
}

void TMemberRowDelegate::paintBackground(QPainter& painter, const QStyleOptionViewItem& option,
                                         int row) const {
    // The mouse wins over the selection: a selected row under the pointer is painted hot.
    QColor fill = stripeColour(row);
    if ((option.state & QStyle::State_MouseOver) != 0) {
        fill = colours_.hot;
    } else if ((option.state & QStyle::State_Selected) != 0) {
        fill = colours_.selected;
    }
    painter.fillRect(option.rect, fill);
}

void TMemberRowDelegate::paintTexts(QPainter& painter, const QRect& row, const MemberRecord& member,
                                    const QColor& colour) const {
    QFont font(QString::fromUtf8(ui::kMemberRowFont), kFontPt);
    painter.setFont(font);
    painter.setPen(colour);
    // The head's width is reserved even when no head is drawn, which keeps the names aligned. In a
    // row from 0 to 199 with a 32 px head, text starts at 37 and is 128 wide, ending before the
    // level picture at 166.
    const int left = row.left() + pictures_->headWidth() + kTextGapPx;
    // The text stops where the level picture starts.
    const int width = std::max(0, row.right() - kLevelFromRightPx - left);
    const QFontMetrics metrics(font);
    // An odd height gives its spare pixel to the lower line: 35 splits into 17 and 18.
    const int half = row.height() / 2;
    const QRect upper(left, row.top(), width, half);
    const QRect lower(left, row.top() + half, width, row.height() - half);
    const auto draw = [&](const QRect& rect, const QString& text) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, rect.width()));
    };
    draw(upper, fromUtf8(trimBlanks(member.nickname)));
    draw(lower, QString::number(member.userId));
}

void TMemberRowDelegate::paintPictures(QPainter& painter, const QRect& row,
                                       const MemberRecord& member,
                                       std::string_view levelPicture) const {
    drawCentred(painter, row.left(), row, pictures_->head(member.headPicture));
    // A state other than 0 picks the cell one past its value, so state 1 draws cell 2; an index
    // outside the strip draws nothing.
    const int micIndex = member.micState != 0 ? member.micState + 1 : member.idleMicPicture;
    // QRect::right is the last pixel inside the row, hence the + 1: a row 200 wide from 0 puts the
    // mic at 183.
    drawCentred(painter, row.right() + 1 - kMicFromRightPx, row, pictures_->mic(micIndex));
    drawCentred(painter, row.right() + 1 - kLevelFromRightPx, row, pictures_->bitmap(levelPicture));
    // Comes last, so the mark lies over the head where the two meet.
    if (member.muted && !pictures_->forbidChat().isNull()) {
        painter.drawPixmap(row.left() + kMutedLeftPx, row.bottom() + 1 - kMutedAboveBottomPx,
                           pictures_->forbidChat());
    }
}

}  // namespace kiv
