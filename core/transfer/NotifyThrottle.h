// When the GUI is told that transfers changed. At most one notification is outstanding until the GUI looks
// again (DispatchEvents or TakeSnapshot of GuiTransferStatusAggregator), and plain progress of a record whose
// shown state did not change notifies at most every kIntervalMs.
// Owned by the aggregator; lock-free: every report asks it for a turn on its own thread, the GUI tells it
// that it looks, and nothing here blocks. Header only, so that every report inlines its turn.
//
// The promise: a change that finds a notification outstanding (and so posts none) is among those the GUI
// takes when it next looks. For a record's arrival or departure the order of four seq_cst operations keeps
// it (see TransferTable::Push): the reporter pushes the change, then reads Pending here; the GUI clears
// Pending (Looking), then takes the pushed changes. For a change to a record the shard lock keeps it: the
// reporter reads Pending while it holds the record's shard lock, and the GUI clears Pending before it takes
// each shard lock to copy a record.
#pragma once

#include "core/transfer/Clock.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace Vuxo {

class NotifyThrottle {
public:
    // Progress reports notify at most this often unless something shown changed.
    static constexpr int64_t kIntervalMs = 500;
    // A clock value not yet read.
    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

    explicit NotifyThrottle(Clock& clock) : m_clock(clock), m_lastNotifyMs(clock.NowMs()) {}

    // Whether the report that calls posts the notification (after it lets its locks go): `changed` when
    // something the GUI shows changed; `nowMs` the clock when the caller read it already (kUnset: read
    // here if needed).
    bool TakeTurn(bool changed, int64_t nowMs = kUnset) {
        // While the GUI has not looked yet it will see this change too; the usual case when busy, so it
        // comes first and the clock is read only when needed. Sequentially consistent, and correctness
        // rests on it: ordered after the caller's push of an arrival against the GUI's clearing (above).
        if (m_pending.load(std::memory_order_seq_cst)) {
            return false;
        }
        if (nowMs == kUnset) {
            nowMs = m_clock.NowMs();
        }
        if (!changed && nowMs - m_lastNotifyMs.load(std::memory_order_relaxed) <= kIntervalMs) {
            return false;
        }
        if (!TakePending()) {
            return false;
        }
        m_lastNotifyMs.store(nowMs, std::memory_order_relaxed);
        return true;
    }
    // The same for a record's departure, which always notifies unless one is outstanding. The load as in
    // TakeTurn (seq_cst, after the caller's push of the departure).
    bool TakeRemovalTurn() { return !m_pending.load(std::memory_order_seq_cst) && TakePending(); }

    // The GUI is about to take the changes (under the list lock, before it takes them): a change pushed
    // from now on posts a notification of its own. Cleared after them instead, a departure pushed in
    // between was neither announced nor notified, and its row stayed. Sequentially consistent against
    // the push (above).
    void Looking() { m_pending.store(false, std::memory_order_seq_cst); }
    // The same for a snapshot: the GUI is up to date now, so plain progress waits a full interval again.
    void Looking(int64_t nowMs) {
        m_lastNotifyMs.store(nowMs, std::memory_order_relaxed);
        Looking();
    }
    // A new target: it was told of nothing yet.
    void NewTarget() { m_pending.store(false, std::memory_order_release); } // pairs with TakeTurn's exchange

private:
    // One taker among the reports that found no notification outstanding. Acquire pairs with NewTarget's
    // release, so that a taker that read the new target's clearing posts to that target.
    bool TakePending() { return !m_pending.exchange(true, std::memory_order_acq_rel); }

    Clock& m_clock;
    // The clock of the last notification or snapshot; relaxed everywhere: it only spaces notifications.
    std::atomic<int64_t> m_lastNotifyMs;
    std::atomic<bool> m_pending{false}; // a notification is outstanding
};

} // namespace Vuxo
