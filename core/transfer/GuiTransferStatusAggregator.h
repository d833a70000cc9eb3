// The program's transfer-status aggregator: one live record per request, the GUI's view of them, kicking,
// and the two global speed limits (download and upload) shared fairly, first among client addresses and
// then among each client's transfers.
// One instance serves the program (GetInstance, never destroyed); tests build their own over a clock of
// their choice. A facade over three parts: the records in their table (TransferTable: 64 shards with a
// lock each, and the list the GUI reads), when the GUI is told (NotifyThrottle), and the fair shares
// (ShareAmongClients).
//
// Locks
// - A shard lock (a SpinMutex per shard) guards the records reported under its keys. A request's own
//   reports touch only its record, under its shard's lock, so connections do not wait for each other.
// - The aggregator's lock is the table's list lock (a SpinMutex); it guards the list, the snapshot and the
//   global limits.
// - Nothing sleeps, posts a notification or calls a handler while either lock is held (an apply only wakes
//   the threads that wait for one).
//
// Order
// - The aggregator's lock is taken before a shard lock, never after: no thread waits for it while it holds
//   a shard lock (a report lets its shard lock go before it notifies, re-shares or, once the ids have
//   wrapped, takes an id).
//
// Who may wait for a shard lock while holding the aggregator's, and why
// - An apply never does: reporting threads apply often, and every thread that needs the list would wait
//   with it behind a shard holder the scheduler had set aside. It hands removed nodes back to their shards
//   without the shard lock.
// - The calls that read or write listed records while the list holds still do wait: SetSpeedLimit when it
//   lifts a limit, Kick, TakeSnapshot, Set/GetTransferLimit (all from the GUI thread), SetSpeedLimit and
//   RemoveAll as the server starts and stops, and a re-allocation (every shard at once).
// - They may: the wait always ends, for no shard holder waits for the aggregator's lock and, the
//   aggregator's holder aside, a shard is held only for a report's short step; and they come seldom (a
//   click, a view refresh, a start or stop, one re-allocation per kReallocateIntervalMs), so the reporting
//   threads that need the aggregator's lock meanwhile (an apply every 256 changes or past its bound, a
//   re-allocation, an id after the wrap) seldom wait behind them. Every other report takes only its shard
//   lock.
//
// The GUI is told of changes through the MessageNotifier base; at most one notification is outstanding
// until the GUI looks again (DispatchEvents or TakeSnapshot), and a change that finds one outstanding is
// always among those that look takes.
#pragma once

#include "core/log/MessageNotifier.h"
#include "core/platform/sync/ThreadAnnotations.h"
#include "core/transfer/Clock.h"
#include "core/transfer/NotifyThrottle.h"
#include "core/transfer/Pacing.h"
#include "core/transfer/TransferRecord.h"
#include "core/transfer/TransferStatusAggregator.h"
#include "core/transfer/TransferStatusEventHandler.h"
#include "core/transfer/TransferTable.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Vuxo {

class GuiTransferStatusAggregator final : public MessageNotifier, public TransferStatusAggregator {
public:
    // Progress reports notify at most this often unless something shown changed.
    static constexpr int64_t kNotifyIntervalMs = NotifyThrottle::kIntervalMs;
    // Limits are shared out again at most this often.
    static constexpr int64_t kReallocateIntervalMs = Pacing::kReshareIntervalMs;
    // A limit (global or of one transfer) that is not set.
    static constexpr int64_t kNoLimit = -1;

    // The program's aggregator, over the steady clock.
    static GuiTransferStatusAggregator& GetInstance();

    explicit GuiTransferStatusAggregator(Clock& clock = SteadyClock::Instance());
    ~GuiTransferStatusAggregator() override;

    // TransferStatusAggregator
    void Unregister(TransferKey key) override;
    void SetTotalSize(TransferKey key, int direction, int64_t size) override;
    void SetPosition(TransferKey key, int direction, int64_t position) override;
    void AddTransferredBytes(TransferKey key, int direction, uint64_t count) override;
    void SetUserName(TransferKey key, const std::string& userName) override;
    void SetRemoteAddress(TransferKey key, const std::string& address) override;
    void SetRequest(TransferKey key, const std::string& request) override;
    void SetRequestTexts(TransferKey key, const std::string& request, const std::string& address,
                         const std::string& userName) override;
    bool IsOverLimit(TransferKey key, int direction) override;
    int64_t GetSpeed(TransferKey key, int direction) override;
    Clock& GetClock() override { return m_clock; }

    // MessageNotifier: a new target starts with no notification outstanding.
    void SetTarget(NotificationTarget* target, unsigned message, uintptr_t wParam, intptr_t lParam) override;

    // Global limit of a direction in bytes per second; negative: none. Lifting a limit releases every
    // transfer of that direction at once.
    void SetSpeedLimit(int direction, int64_t bytesPerSecond);
    int64_t GetSpeedLimit(int direction) const;

    // Marks the transfer so that its next report fails; a paused transfer stops pausing.
    void Kick(int id);

    // Announces, on the calling thread and without the lock, the ids added and then the ids removed since
    // the last call, the most recent first in each list. A transfer that came and went between two calls
    // is not announced at all.
    void DispatchEvents(TransferStatusEventHandler& handler);

    // Copies the live records (with their changed flags) into the snapshot, clears the flags, and
    // returns the snapshot. Only the GUI thread takes snapshots and reads the result.
    const std::vector<TransferRecord>& TakeSnapshot();

    // Unregisters every transfer (the server stopped).
    void RemoveAll();

    // Key of the live transfer with this id, or null.
    TransferKey KeyOfTransferId(int id);
    // One transfer's share of a limit, by id; GetTransferLimit gives -1 for an unknown id.
    void SetTransferLimit(int id, int direction, int64_t bytesPerSecond);
    int64_t GetTransferLimit(int id, int direction);

    size_t GetTransferCount();

    // The id after `id`: 1 ... INT_MAX, INT_MIN ... -1, then 1 again; 0 is never given.
    static int FollowingId(int id);

private:
    // A clock value not yet known.
    static constexpr int64_t kUnset = NotifyThrottle::kUnset;

    // What a report did to its record: whether something the GUI shows changed, and the clock if the
    // report read it.
    struct Reported {
        bool changed = false;
        int64_t nowMs = kUnset;
    };
    // `use(record)` on the key's record, added when missing, under the key's shard lock.
    template <typename Use> decltype(auto) WithRecord(TransferKey key, Use&& use);
    // One report: `apply(record)` changes the record under its shard lock and returns what it did; when a
    // notification is due it is posted after the lock is let go.
    template <typename Apply> Reported Report(TransferKey key, Apply&& apply);
    void NotifyIf(bool due);
    // The listed record with this id under its shard lock, or nothing; `use(record)` runs when found.
    template <typename Use> bool WithListedRecord(int id, Use&& use) REQUIRES(m_table.ListLock());
    // Re-shares the global limits, at most once per kReallocateIntervalMs among all reporting threads.
    void ReallocateLimits(int64_t nowMs) EXCLUDES(m_table.ListLock());
    void ReallocateDirection(TransferTable::EveryShard& held, int direction, int64_t limit, int64_t nowMs)
        REQUIRES(m_table.ListLock());

    Clock& m_clock;
    TransferTable m_table;
    NotifyThrottle m_throttle;
    std::vector<TransferRecord> m_snapshot GUARDED_BY(m_table.ListLock());
    int64_t m_speedLimits[2] GUARDED_BY(m_table.ListLock()) = {kNoLimit, kNoLimit};

    // Clock of the last re-allocation; unset until the first report. Elects one re-sharer per period.
    std::atomic<int64_t> m_lastReallocateMs{kUnset};
    // Whether any limit is set, readable without the lock so unlimited reports skip the limit work.
    std::atomic<bool> m_anyLimit{false};
    // Whether a transfer was ever given a limit of its own; until then no report needs its record to learn
    // that it is not over a limit.
    std::atomic<bool> m_anyTransferLimit{false};
};

} // namespace Vuxo
