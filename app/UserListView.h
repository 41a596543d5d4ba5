#pragma once

#include <QColor>
#include <QTreeView>

#include <cstdint>
#include <memory>

namespace kiv {

class MemberList;
class TMemberListModel;
class TMemberPictures;
class TMemberRowDelegate;

// One member list of the room window: a read-only, row-select list without lines over a core
// member list, which keeps the members, their order and the rules of who is shown.
class TUserTreeView final : public QTreeView {
    Q_OBJECT
    // Set by skins: "TUserTreeView { qproperty-oddRowColour: #FFFFFF; }".
    Q_PROPERTY(QColor oddRowColour READ oddRowColour WRITE setOddRowColour)
    Q_PROPERTY(QColor evenRowColour READ evenRowColour WRITE setEvenRowColour)
    Q_PROPERTY(QColor hotRowColour READ hotRowColour WRITE setHotRowColour)
    Q_PROPERTY(QColor selectedRowColour READ selectedRowColour WRITE setSelectedRowColour)
    Q_PROPERTY(QColor plainTextColour READ plainTextColour WRITE setPlainTextColour)

public:
    TUserTreeView(std::shared_ptr<const TMemberPictures> pictures, QWidget* parent = nullptr);

    // Once, after the room's roster exists; the view follows that list from then on.
    void showList(const MemberList& list);
    // Null before showList.
    TMemberListModel* memberModel() const { return model_; }
    // Catches up with the list; each repaint of the list calls for it.
    void sync();

    int rowHeight() const;
    void setRowHeight(int heightPx);
    // 0 when no row is selected.
    std::int32_t selectedUserId() const;

    QColor oddRowColour() const;
    void setOddRowColour(const QColor& colour);
    QColor evenRowColour() const;
    void setEvenRowColour(const QColor& colour);
    QColor hotRowColour() const;
    void setHotRowColour(const QColor& colour);
    QColor selectedRowColour() const;
    void setSelectedRowColour(const QColor& colour);
    QColor plainTextColour() const;
    void setPlainTextColour(const QColor& colour);

signals:
    // Left button on a member.
    void selectUser(std::int32_t userId);
    // Right button on a member, at that screen point.
    void operateUser(std::int32_t userId, const QPoint& screenPos);
    // Double click: the selected member.
    void dbUser(std::int32_t userId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintEmptyRows();

    TMemberRowDelegate* delegate_ = nullptr;
    TMemberListModel* model_ = nullptr;
};

}  // namespace kiv
