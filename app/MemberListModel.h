#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <vector>

#include "room/MemberList.h"

namespace kiv {

// One member list of the roster as Qt rows. The core list decides membership and order; the
// model keeps the rows it last showed and, on each sync, signals only the rows that came or
// went, so that a view never rebuilds its items for one member.
class TMemberListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int kUserIdRole = Qt::UserRole;

    explicit TMemberListModel(const MemberList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Null outside the rows.
    const MemberRecord* member(const QModelIndex& index) const;
    const MemberList& list() const { return list_; }

    // Catches up with the core list. With no row come or gone, the members' fields changed.
    // Must run before the list's records are freed, that is on each of its repaints.
    void sync();

private:
    const MemberRecord* incoming(std::size_t position) const { return &list_.at(position); }
    void mergeMiddle(std::size_t first, std::size_t oldEnd, std::size_t newEnd);
    void insertIncoming(std::size_t row, std::size_t from, std::size_t count);
    void dropRows(std::size_t row, std::size_t count);
    void resetRows();

    const MemberList& list_;
    std::vector<const MemberRecord*> rows_;  // the store's records, as last shown
};

}  // namespace kiv
