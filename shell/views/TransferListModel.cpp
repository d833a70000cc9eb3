/*
 * Provides a flat table model with one Row per transfer, each holding cached display texts, an
 * image index and a filled flag. AddTransfer appends rows and RemoveTransfer erases them, each
 * inside Qt's begin/end insert or remove calls. UpdateRow rewrites a row's texts from a
 * TransferRecord without signalling, and EndUpdate then emits a single dataChanged over the whole
 * table. Lookups by transfer id go through m_rowById, a cache that appending extends and removing
 * invalidates; FindRow rebuilds it on its next call.
 */
#include "shell/views/TransferListModel.h"

#include "core/transfer/TransferRecord.h"
#include "shell/platform/ShellText.h"
#include "shell/views/TransferRowFormat.h"
#include "shell/views/ViewIcons.h"
#include "shell/views/ViewRoles.h"

namespace Vuxo {
namespace {

// Column captions in the model's column order, passed through ShellText when the view asks for
// them.
const char* const kHeaders[TransferListModel::kColumnCount] = {
    "요청", "클라이언트 IP", "접속자 ID", "진행", "속도", "남은 시간",
};

} // namespace

TransferListModel::TransferListModel(QObject* parent) : QAbstractTableModel(parent) {
    // Slot i of m_icons holds TransferIcon(i), so data can return an icon by indexing with a row's
    // imageIndex.
    for (int i = 0; i < static_cast<int>(m_icons.size()); ++i) {
        m_icons[i] = TransferIcon(i);
    }
}

int TransferListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TransferListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const {
    // An index past the last row or column gives an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) {
        return {};
    }
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    // The tool tip shows the same text as the cell.
    case Qt::ToolTipRole:
        return row.texts[index.column()];
    case Qt::DecorationRole:
        if (index.column() == kRequest) {
            return m_icons[row.imageIndex];
        }
        return {};
    case kImageIndexRole:
        return row.imageIndex;
    case kTransferIdRole:
        return row.id;
    default:
        return {};
    }
}

QVariant TransferListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) {
        return {};
    }
    return ShellText(kHeaders[section]);
}

void TransferListModel::AddTransfer(int id) {
    int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    // A new row starts with empty texts, image index 0 and filled false, so the first UpdateRow
    // for it fills every column.
    m_rows.push_back(Row{id, 0, false, {}});
    // Appending leaves earlier positions unchanged, so a valid map just gains the new id. emplace
    // never overwrites, so a duplicate id keeps its earlier row, which matches what a rebuild
    // would give.
    if (m_indexValid) {
        m_rowById.emplace(id, row);
    }
    endInsertRows();
}

void TransferListModel::RemoveTransfer(int id) {
    int row = FindRow(id);
    if (row < 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    // Erasing shifts every later row up by one, so the map is dropped and rebuilt by the next
    // FindRow instead of being patched.
    m_indexValid = false;
    endRemoveRows();
}

void TransferListModel::RebuildIndex() const {
    m_rowById.clear();
    // Searching from the start, the first row of an id wins, as a linear search would find it.
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
        m_rowById[m_rows[row].id] = row;
    }
    m_indexValid = true;
}

int TransferListModel::FindRow(int id) const {
    if (!m_indexValid) {
        RebuildIndex();
    }
    auto found = m_rowById.find(id);
    // Returns -1 for an id that has no row.
    return found == m_rowById.end() ? -1 : found->second;
}

int TransferListModel::GetTransferId(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[row].id : 0;
}

QString TransferListModel::GetText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) {
        return {};
    }
    return m_rows[row].texts[column];
}

int TransferListModel::GetImageIndex(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[row].imageIndex : -1;
}

bool TransferListModel::UpdateRow(const TransferRecord& record, int64_t nowMs) {
    int index = FindRow(record.id);
    if (index < 0) {
        return false;
    }
    Row& row = m_rows[index];
    // Direction 1 shows the upload side; any other value shows the download side.
    const TransferSide& side = record.direction == 1 ? record.upload : record.download;
    // Computed once, then used for both the speed text and the time-left estimate.
    int64_t speed = CalcTransferSpeed(side, nowMs);
    row.texts[kProgress] = QString::fromStdU16String(FormatTransferProgress(side.position, side.totalSize));
    row.texts[kSpeed] = QString::fromStdU16String(FormatTransferSpeed(speed));
    row.texts[kTimeLeft] = QString::fromStdU16String(FormatTimeLeft(side.position, side.totalSize, speed));
    // Address, user, request and icon are rewritten only when the record is marked changed, or
    // once for a fresh row. Progress, speed and time left are rewritten every time because they
    // move with the clock.
    if (record.changed || !row.filled) {
        row.filled = true;
        row.texts[kClientAddress] = QString::fromUtf8(record.peerAddress);
        row.texts[kUserName] = QString::fromUtf8(record.userName);
        row.texts[kRequest] = QString::fromUtf8(record.request);
        row.imageIndex = TransferImageIndex(record.direction);
    }
    // No signal here; the caller follows its batch of updates with EndUpdate.
    return true;
}

void TransferListModel::EndUpdate() {
    // An empty table has no valid indexes to span, so nothing is emitted.
    if (!m_rows.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    }
}

} // namespace Vuxo
