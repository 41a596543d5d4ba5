#pragma once

#include <QStyledItemDelegate>

#include <memory>

namespace kiv {

class TMemberPictures;
struct MemberRecord;

// Draws one member row: the head, nickname over id in the list's row colour, the mic and level
// pictures and the muted mark, on alternating backgrounds.
class TMemberRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kDefaultRowHeight = 34;

    TMemberRowDelegate(std::shared_ptr<const TMemberPictures> pictures, QObject* parent = nullptr);

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int heightPx) { rowHeight_ = heightPx; }

    // Rows neither selected nor under the mouse alternate between these, from row 0.
    static QColor stripeColour(int row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static void paintBackground(QPainter& painter, const QStyleOptionViewItem& option, int row);
    void paintTexts(QPainter& painter, const QRect& row, const MemberRecord& member,
                    const QColor& colour) const;
    void paintPictures(QPainter& painter, const QRect& row, const MemberRecord& member,
                       std::string_view levelPicture) const;

    std::shared_ptr<const TMemberPictures> pictures_;
    int rowHeight_ = kDefaultRowHeight;
};

}  // namespace kiv
