/*
 * Shows a core member list as flat Qt rows, backed by a copy of the record pointers as they stood
 * at the last sync. A sync trims the rows that are equal at both ends of the copy and the list,
 * then signals the rest as one insertion, one removal or a merge of both; a member that moved
 * causes a full reset. Reads through data and member go by the copy, so views see the rows they
 * were told of, while the fields come live from the records.
 */
#include "app/MemberListModel.h"

#include <QColor>

#include <unordered_set>

#include "app/QtText.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

// A Windows colour 0x00BBGGRR as Qt's.
QColor fromWindowsColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

int toRow(std::size_t row) {
    return static_cast<int>(row);
}

}  // namespace

TMemberListModel::TMemberListModel(const MemberList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    for (std::size_t i = 0; i < list_.count(); ++i) rows_.push_back(incoming(i));
}

int TMemberListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : toRow(rows_.size());
}

QVariant TMemberListModel::data(const QModelIndex& index, int role) const {
    const MemberRecord* record = member(index);
    if (record == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole:
            return fromUtf8(trimBlanks(record->nickname));
        case Qt::ToolTipRole:
            return fromUtf8(trimBlanks(record->nickname)) +
                   QStringLiteral(" (%1)").arg(record->userId);
        case Qt::ForegroundRole:
            return fromWindowsColour(list_.rowColour(*record));
        case kUserIdRole:
            return record->userId;
        default:
            return {};
    }
}

const MemberRecord* TMemberListModel::member(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size()) {
        return nullptr;
    }
    return rows_[static_cast<std::size_t>(index.row())];
}

// Rows are compared by record address. Old A B C D against new A X C D gives first 1 and both ends
// 2, so just B and X go to mergeMiddle. Old A B C against new A B gives first 2 and oldEnd 3, so
// row 2 is dropped.
void TMemberListModel::sync() {
    const std::size_t count = list_.count();
    std::size_t first = 0;
    while (first < rows_.size() && first < count && rows_[first] == incoming(first)) ++first;
    std::size_t oldEnd = rows_.size();
    std::size_t newEnd = count;
    // Neither end may pass `first`, or one row would count in both the leading and the trailing
    // run.
    while (oldEnd > first && newEnd > first && rows_[oldEnd - 1] == incoming(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    if (oldEnd == first && newEnd == first) {
        // The same records may hold new fields, so the whole range is redrawn; an empty list has
        // no index to name.
        if (!rows_.empty()) emit dataChanged(index(0), index(toRow(rows_.size() - 1)));
    } else if (oldEnd == first) {
        insertIncoming(first, first, newEnd - first);
    } else if (newEnd == first) {
        dropRows(first, oldEnd - first);
    } else {
        mergeMiddle(first, oldEnd, newEnd);
    }
}

// Rows kept keep their order in the core list; rows that are neither kept nor new were taken
// out of the list. Anything else (a member moved) is shown afresh.
void TMemberListModel::mergeMiddle(std::size_t first, std::size_t oldEnd, std::size_t newEnd) {
    std::unordered_set<const MemberRecord*> coming;
    std::unordered_set<const MemberRecord*> shown(
        rows_.begin() + static_cast<std::ptrdiff_t>(first),
        rows_.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    for (std::size_t i = first; i < newEnd; ++i) coming.insert(incoming(i));
    std::size_t row = first;
    std::size_t next = first;
    std::size_t oldLeft = oldEnd - first;
    // Rows before `row` already match the list before `next`. Old B C with new C D drops B, keeps
    // C and inserts D; old B C with new C B finds B still coming but C already shown, and resets.
    while (oldLeft > 0 || next < newEnd) {
        if (oldLeft > 0 && !coming.contains(rows_[row])) {
            std::size_t gone = 1;
            while (gone < oldLeft && !coming.contains(rows_[row + gone])) ++gone;
            dropRows(row, gone);
            oldLeft -= gone;
        } else if (oldLeft > 0 && next < newEnd && rows_[row] == incoming(next)) {
            ++row;
            ++next;
            --oldLeft;
        } else if (next < newEnd && !shown.contains(incoming(next))) {
            std::size_t added = 1;
            while (next + added < newEnd && !shown.contains(incoming(next + added))) ++added;
            insertIncoming(row, next, added);
            row += added;
            next += added;
        } else {
            resetRows();
            return;
        }
    }
}

void TMemberListModel::insertIncoming(std::size_t row, std::size_t from, std::size_t count) {
    // Qt wants the last row inclusive, so count must be at least 1, which the callers ensure.
    beginInsertRows({}, toRow(row), toRow(row + count - 1));
    std::vector<const MemberRecord*> added;
    added.reserve(count);
    for (std::size_t i = 0; i < count; ++i) added.push_back(incoming(from + i));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), added.begin(), added.end());
    endInsertRows();
}

void TMemberListModel::dropRows(std::size_t row, std::size_t count) {
    // Views may still read the leaving rows until the erase, so their records have to be alive
    // here.
    beginRemoveRows({}, toRow(row), toRow(row + count - 1));
    const auto start = rows_.begin() + static_cast<std::ptrdiff_t>(row);
    rows_.erase(start, start + static_cast<std::ptrdiff_t>(count));
    endRemoveRows();
}

void TMemberListModel::resetRows() {
    beginResetModel();
    rows_.clear();
    for (std::size_t i = 0; i < list_.count(); ++i) rows_.push_back(incoming(i));
    endResetModel();
}

}  // namespace kiv
