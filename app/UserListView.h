#pragma once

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
