/*
 * Connects the transfer-status tree view to the aggregator. The constructor sets up the model, a
 * queued notification target and a one-second timer, and both the target and the timer run
 * OnTransferStatusChanged. Each refresh first lets the aggregator deliver pending additions and
 * removals through OnTransferAdded and OnTransferRemoved, so that rows exist before UpdateRow
 * looks them up. It then formats every row from the snapshot, emits one dataChanged and publishes
 * the totals. The destructor detaches the target again.
 */
#include "shell/views/StatusView.h"

#include "core/log/NotifyMessages.h"
#include "core/transfer/GuiTransferStatusAggregator.h"
#include "shell/views/QueuedNotificationTarget.h"
#include "shell/views/TransferListModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace Vuxo {
namespace {

// In milliseconds, the unit QTimer::setInterval takes.
constexpr int kRefreshMs = 1000;
// Together narrower than the view at the window's default size, so every column shows without scrolling.
constexpr int kColumnWidths[TransferListModel::kColumnCount] = {210, 100, 80, 220, 95, 85};

} // namespace

CStatusView::CStatusView(GuiTransferStatusAggregator& aggregator, QWidget* parent, int quietMs)
    : QTreeView(parent), m_aggregator(aggregator), m_model(new TransferListModel(this)),
      m_target(new QueuedNotificationTarget([this] { OnTransferStatusChanged(); }, this, quietMs)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    // With stretching off, the last column keeps its width from kColumnWidths instead of taking
    // the rest of the view.
    header()->setStretchLastSection(false);
    for (int column = 0; column < TransferListModel::kColumnCount; ++column) {
        setColumnWidth(column, kColumnWidths[column]);
    }
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CStatusView::OnTransferStatusChanged);
    // Registered last, once the model, the target and the timer all exist, because any
    // notification leads to a refresh that uses all three.
    m_aggregator.SetTarget(m_target, WM_TRANSFER_STATUS_CHANGED, 0, 0);
}

CStatusView::~CStatusView() {
    // After this returns no worker is inside the target any more, and queued calls die with it.
    m_aggregator.SetTarget(nullptr, 0, 0, 0);
}

void CStatusView::OnTransferStatusChanged() {
    // Neither step leaves the aggregator's lock held: the events arrive without it and the snapshot is a
    // copy that only this thread reads.
    m_aggregator.DispatchEvents(*this);
    const std::vector<TransferRecord>& snapshot = m_aggregator.TakeSnapshot();
    int64_t nowMs = m_aggregator.GetClock().NowMs();
    int64_t downloadSum = 0;
    int64_t uploadSum = 0;
    // Speeds are summed over both sides of every record, whatever its direction. The row itself
    // shows only the side its direction picks.
    for (const TransferRecord& record : snapshot) {
        // A record whose id has no row is skipped: UpdateRow returns false for it and changes
        // nothing.
        m_model->UpdateRow(record, nowMs);
        downloadSum += CalcTransferSpeed(record.download, nowMs);
        uploadSum += CalcTransferSpeed(record.upload, nowMs);
    }
    // One dataChanged covering every row after the loop, rather than one per record.
    m_model->EndUpdate();
    // The timer runs only while something is listed. An empty snapshot stops it, and the next
    // notification that finds transfers starts it again.
    if (snapshot.empty()) {
        m_refresh.stop();
    } else if (!m_refresh.isActive()) {
        m_refresh.start();
    }
    // The snapshot size is narrowed to int for the signal.
    emit transferSummary(static_cast<int>(snapshot.size()), downloadSum + uploadSum);
}

void CStatusView::OnTransferAdded(int id) {
    m_model->AddTransfer(id);
}

void CStatusView::OnTransferRemoved(int id) {
    m_model->RemoveTransfer(id);
}

int CStatusView::GetRowCount() const {
    return m_model->rowCount();
}

// The selection model may list rows in the order they were selected, so they are sorted to give
// callers top-to-bottom order.
std::vector<int> CStatusView::GetSelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CStatusView::GetTransferId(int row) const {
    return m_model->GetTransferId(row);
}

// An out-of-range row gets an empty QString from the model, which becomes an empty u16string here.
std::u16string CStatusView::GetClientAddressText(int row) const {
    return m_model->GetText(row, TransferListModel::kClientAddress).toStdU16String();
}

} // namespace Vuxo
