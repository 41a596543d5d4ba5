#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <memory>

namespace kiv {

class TMemberPictures;
struct MemberRecord;

// The colours of the member rows. A skin sets them through the view's properties; these are
// the default skin's.
struct MemberRowColours {
    QColor odd{0xFF, 0xFF, 0xFF};
    QColor even{0xF3, 0xF3, 0xF3};
    QColor hot{0xD8, 0xEB, 0xFC};       // 0x00FCEBD8
    QColor selected{0xEC, 0xE9, 0xD8};  // 0x00D8E9EC
    // Members whose row colour is plain black are written in this one.
    QColor plainText{0x00, 0x00, 0x00};
};

// Draws one member row: the head, nickname over id in the list's row colour, the mic and level
// pictures and the muted mark, on alternating backgrounds.
class TMemberRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kDefaultRowHeight = 34;

    TMemberRowDelegate(std::shared_ptr<const TMemberPictures> pictures, QObject* parent = nullptr);

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int heightPx) { rowHeight_ = heightPx; }

    MemberRowColours& colours() { return colours_; }
    const MemberRowColours& colours() const { return colours_; }
    // Rows neither selected nor under the mouse alternate between these, from row 0.
    QColor stripeColour(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintBackground(QPainter& painter, const QStyleOptionViewItem& option, int row) const;
    void paintTexts(QPainter& painter, const QRect& row, const MemberRecord& member,
                    const QColor& colour) const;
    void paintPictures(QPainter& painter, const QRect& row, const MemberRecord& member,
                       std::string_view levelPicture) const;

    std::shared_ptr<const TMemberPictures> pictures_;
    int rowHeight_ = kDefaultRowHeight;
    MemberRowColours colours_;
};

}  // namespace kiv
