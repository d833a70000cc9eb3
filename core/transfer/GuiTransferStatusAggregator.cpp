/*
 * Implements the aggregator's reports and GUI calls. A report finds or adds its record under the
 * key's shard lock through WithRecord, lets NotifyThrottle decide whether the GUI is due a
 * notification, and posts it only once the shard lock is let go. GUI calls take the list lock,
 * apply pending table changes, then reach listed records under their shard locks.
 * AddTransferredBytes may trigger ReallocateLimits, which holds every shard to turn the global
 * limits into per-transfer limits; IsOverLimit compares a transfer's pacing speed with that limit.
 */
#include "core/transfer/GuiTransferStatusAggregator.h"

#include "core/transfer/SaturatingMath.h"
#include "core/transfer/SpeedShare.h"

namespace Vuxo {

namespace {

// Every call that indexes a side or m_speedLimits by direction returns early on any other value.
bool IsDirection(int direction) {
    return direction == kDirectionDownload || direction == kDirectionUpload;
}

// A text of the record that the GUI shows.
void SetShownText(TransferRecord& record, std::string TransferRecord::*field, const std::string& text) {
    // Marks the record changed even when the text is the same, so it counts as a shown change.
    record.*field = text;
    record.changed = true;
}

} // namespace

GuiTransferStatusAggregator& GuiTransferStatusAggregator::GetInstance() {
    // Never destroyed: connection threads and late notifications may still reach it at exit.
    static GuiTransferStatusAggregator* instance = new GuiTransferStatusAggregator(SteadyClock::Instance());
    return *instance;
}

GuiTransferStatusAggregator::GuiTransferStatusAggregator(Clock& clock)
    : m_clock(clock), m_table(clock), m_throttle(clock) {}

GuiTransferStatusAggregator::~GuiTransferStatusAggregator() = default;

int GuiTransferStatusAggregator::FollowingId(int id) {
    return TransferTable::FollowingId(id);
}

// ---- the one pattern of every report --------------------------------------------------------------------

template <typename Use> decltype(auto) GuiTransferStatusAggregator::WithRecord(TransferKey key, Use&& use) {
    // The shard follows from the key alone, so one request's reports all serialise on one lock
    // while other requests go on.
    TransferTable::Shard& shard = m_table.ShardOf(key);
    SpinLock lock(shard.lock);
    // FindOrAdd adds a record for an unknown key, so a request's first report of any kind
    // registers it.
    return use(m_table.FindOrAdd(shard, key));
}

template <typename Apply>
GuiTransferStatusAggregator::Reported GuiTransferStatusAggregator::Report(TransferKey key, Apply&& apply) {
    bool due = false;
    const Reported reported = WithRecord(key, [&](TransferRecord& record) {
        const Reported done = apply(record);
        // Asked under the shard lock with the report's changed flag and clock, kUnset when the
        // report did not read it.
        due = m_throttle.TakeTurn(done.changed, done.nowMs);
        return done;
    });
    // Posted after the shard lock is released, as nothing notifies while a lock is held.
    NotifyIf(due);
    return reported;
}

void GuiTransferStatusAggregator::NotifyIf(bool due) {
    if (due) {
        Notify();
    }
}

void GuiTransferStatusAggregator::SetTarget(NotificationTarget* target, unsigned message, uintptr_t wParam,
                                            intptr_t lParam) {
    MessageNotifier::SetTarget(target, message, wParam, lParam);
    // After the target is in place, so that a report in between reaches the new target.
    m_throttle.NewTarget();
}

// ---- reports ----------------------------------------------------------------------------------------

void GuiTransferStatusAggregator::Unregister(TransferKey key) {
    {
        TransferTable::Shard& shard = m_table.ShardOf(key);
        SpinLock lock(shard.lock);
        // A key with no record, such as one unregistered twice, ends here without a notification.
        if (!m_table.Remove(shard, key)) {
            return;
        }
    }
    NotifyIf(m_throttle.TakeRemovalTurn());
    // Outside the shard lock: an apply takes the aggregator's lock, which is never waited for
    // while a shard is held.
    m_table.ApplyNowAndThen();
}

void GuiTransferStatusAggregator::SetTotalSize(TransferKey key, int direction, int64_t size) {
    if (!IsDirection(direction)) {
        return;
    }
    Report(key, [&](TransferRecord& record) {
        // The size alone marks nothing changed; the report passes on whatever flag earlier changes
        // left, so it is paced as progress.
        record.Side(direction).totalSize = size;
        return Reported{record.changed};
    });
}

void GuiTransferStatusAggregator::SetPosition(TransferKey key, int direction, int64_t position) {
    if (!IsDirection(direction)) {
        return;
    }
    Report(key, [&](TransferRecord& record) {
        record.Side(direction).position = position;
        // A switch of direction is a shown change; a bare position update is progress only.
        if (record.direction != direction) {
            record.direction = direction;
            record.changed = true;
        }
        return Reported{record.changed};
    });
}

void GuiTransferStatusAggregator::AddTransferredBytes(TransferKey key, int direction, uint64_t count) {
    if (!IsDirection(direction)) {
        return;
    }
    const Reported reported = Report(key, [&](TransferRecord& record) {
        // Read once and returned, so the sample's time and the re-share's clock agree.
        const int64_t now = m_clock.NowMs();
        // The SpinLock in WithRecord releases the shard lock as the exception leaves, and no
        // notification is posted.
        if (record.kicked) {
            throw TransferKickedError();
        }
        TransferSide& side = record.Side(direction);
        side.position = SaturatingAdd(side.position, count);
        // This sample feeds the speeds that GetSpeed, IsOverLimit and the re-share compute.
        side.AddSample(count, now);
        if (record.direction != direction) {
            record.direction = direction;
            record.changed = true;
        }
        return Reported{record.changed, now};
    });
    // Relaxed: a hint; read stale, the limits are re-shared one report late or looked at for nothing.
    if (m_anyLimit.load(std::memory_order_relaxed)) {
        // After the shard lock is gone, since ReallocateLimits takes the list lock and then every
        // shard.
        ReallocateLimits(reported.nowMs);
    }
}

void GuiTransferStatusAggregator::SetUserName(TransferKey key, const std::string& userName) {
    Report(key, [&](TransferRecord& record) {
        SetShownText(record, &TransferRecord::userName, userName);
        // True: a text report is a shown change, which the throttle need not hold back to its
        // interval.
        return Reported{true};
    });
}

void GuiTransferStatusAggregator::SetRemoteAddress(TransferKey key, const std::string& address) {
    Report(key, [&](TransferRecord& record) {
        SetShownText(record, &TransferRecord::peerAddress, address);
        return Reported{true};
    });
}

void GuiTransferStatusAggregator::SetRequest(TransferKey key, const std::string& request) {
    Report(key, [&](TransferRecord& record) {
        SetShownText(record, &TransferRecord::request, request);
        return Reported{true};
    });
}

void GuiTransferStatusAggregator::SetRequestTexts(TransferKey key, const std::string& request,
                                                  const std::string& address, const std::string& userName) {
    // Three texts under one lock and one throttle turn, so at most one notification.
    Report(key, [&](TransferRecord& record) {
        SetShownText(record, &TransferRecord::request, request);
        SetShownText(record, &TransferRecord::peerAddress, address);
        SetShownText(record, &TransferRecord::userName, userName);
        return Reported{true};
    });
}

bool GuiTransferStatusAggregator::IsOverLimit(TransferKey key, int direction) {
    // Without any limit every side's limit is unset (lifting a limit clears them all). Relaxed: hints, as
    // in AddTransferredBytes; a limit read stale is enforced one report late.
    if (!IsDirection(direction) || (!m_anyLimit.load(std::memory_order_relaxed) &&
                                    !m_anyTransferLimit.load(std::memory_order_relaxed))) {
        return false;
    }
    return WithRecord(key, [&](TransferRecord& record) {
        TransferSide& side = record.Side(direction);
        // A kicked transfer is not paced any more: it is to fail at its next report, not sleep first.
        if (record.kicked || side.speedLimit < 0) {
            return false;
        }
        const int64_t now = m_clock.NowMs();
        side.Prune(now);
        // With a limit of 1000 and a pacing speed of 1200 this is true; at 1000 exactly it is
        // false.
        return side.speedLimit < CalcPacingSpeed(side, now);
    });
}

int64_t GuiTransferStatusAggregator::GetSpeed(TransferKey key, int direction) {
    if (!IsDirection(direction)) {
        return 0;
    }
    // WithRecord adds a record for an unknown key, so asking a speed registers the request.
    return WithRecord(key, [&](TransferRecord& record) {
        TransferSide& side = record.Side(direction);
        const int64_t now = m_clock.NowMs();
        side.Prune(now);
        return CalcTransferSpeed(side, now);
    });
}

// ---- GUI side ---------------------------------------------------------------------------------------
// Each waits on shard locks while it holds the aggregator's lock; the header says why it may.

template <typename Use> bool GuiTransferStatusAggregator::WithListedRecord(int id, Use&& use) {
    // Pending table changes are applied first so FindById sees the list as it now stands.
    m_table.Apply();
    TransferTable::Node* node = m_table.FindById(id);
    if (node == nullptr) {
        return false;
    }
    SpinLock shardLock(node->shard.lock);
    use(node->record);
    return true;
}

void GuiTransferStatusAggregator::SetSpeedLimit(int direction, int64_t bytesPerSecond) {
    if (!IsDirection(direction)) {
        return;
    }
    bool lifted = false;
    {
        SpinLock lock(m_table.ListLock());
        m_table.Apply();
        // Only going from a set limit to none rewrites the sides: old 5000, new -1 sets every side
        // to -1 and wakes sleepers; old -1, new 2000 leaves sides until the next re-share.
        const int64_t old = m_speedLimits[direction];
        if (bytesPerSecond < 0 && old >= 0) {
            for (TransferTable::Node* node : m_table.Listed()) {
                SpinLock shardLock(node->shard.lock);
                node->record.Side(direction).speedLimit = bytesPerSecond;
            }
            lifted = true;
        }
        m_speedLimits[direction] = bytesPerSecond;
        m_anyLimit.store(m_speedLimits[0] >= 0 || m_speedLimits[1] >= 0, std::memory_order_relaxed); // a hint
    }
    if (lifted) {
        // Outside the list lock, since nothing wakes sleepers while a lock is held.
        m_clock.WakeAll(); // paused transfers go on at once
    }
}

int64_t GuiTransferStatusAggregator::GetSpeedLimit(int direction) const {
    if (!IsDirection(direction)) {
        return kNoLimit;
    }
    SpinLock lock(m_table.ListLock());
    return m_speedLimits[direction];
}

void GuiTransferStatusAggregator::Kick(int id) {
    {
        SpinLock lock(m_table.ListLock());
        // The flag is only set here; AddTransferredBytes and IsOverLimit read it under the shard
        // lock.
        if (!WithListedRecord(id, [](TransferRecord& record) { record.kicked = true; })) {
            return;
        }
    }
    m_clock.WakeAll(); // a paused kicked transfer reaches its next report (and fails) at once
}

void GuiTransferStatusAggregator::DispatchEvents(TransferStatusEventHandler& handler) {
    // Filled under the lock, handed to the handler after it is released, so the handler may call
    // back in.
    std::vector<int> added;
    std::vector<int> removed;
    {
        SpinLock lock(m_table.ListLock());
        m_throttle.Looking(); // before the changes are taken
        m_table.Apply();
        m_table.TakeEvents(added, removed);
    }
    for (int id : added) {
        handler.OnTransferAdded(id);
    }
    for (int id : removed) {
        handler.OnTransferRemoved(id);
    }
}

const std::vector<TransferRecord>& GuiTransferStatusAggregator::TakeSnapshot() {
    SpinLock lock(m_table.ListLock());
    m_throttle.Looking(m_clock.NowMs()); // before the changes are taken, as in DispatchEvents
    m_table.Apply();
    const std::vector<TransferTable::Node*>& listed = m_table.Listed();
    // The vector is reused across calls; the returned reference holds until the next TakeSnapshot.
    m_snapshot.resize(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        TransferTable::Node& node = *listed[i];
        SpinLock shardLock(node.shard.lock);
        m_snapshot[i] = node.record;
        // Cleared after the copy, so each change appears changed in exactly one snapshot.
        node.record.changed = false;
    }
    return m_snapshot;
}

void GuiTransferStatusAggregator::RemoveAll() {
    {
        SpinLock lock(m_table.ListLock());
        m_table.Apply();
        // Nothing listed: no removal and no notification.
        if (m_table.Listed().empty()) {
            return;
        }
        // As each reporter's Unregister would; a reporter that reports again starts a new record. The list
        // holds still until the Apply below.
        for (TransferTable::Node* node : m_table.Listed()) {
            TransferTable::Shard& shard = m_table.ShardOf(node->key);
            SpinLock shardLock(shard.lock);
            m_table.Remove(shard, node->key);
        }
        m_table.Apply();
    }
    // One removal turn for all records, after the lock is released.
    NotifyIf(m_throttle.TakeRemovalTurn());
}

TransferKey GuiTransferStatusAggregator::KeyOfTransferId(int id) {
    SpinLock lock(m_table.ListLock());
    m_table.Apply();
    const TransferTable::Node* node = m_table.FindById(id);
    // An unknown or removed id gives null.
    return node == nullptr ? nullptr : node->key;
}

void GuiTransferStatusAggregator::SetTransferLimit(int id, int direction, int64_t bytesPerSecond) {
    if (!IsDirection(direction)) {
        return;
    }
    SpinLock lock(m_table.ListLock());
    WithListedRecord(id, [&](TransferRecord& record) {
        record.Side(direction).speedLimit = bytesPerSecond;
        if (bytesPerSecond >= 0) {
            // Once set the hint stays on; a negative transfer limit does not clear it.
            m_anyTransferLimit.store(true, std::memory_order_relaxed); // a hint, as m_anyLimit
        }
    });
}

int64_t GuiTransferStatusAggregator::GetTransferLimit(int id, int direction) {
    if (!IsDirection(direction)) {
        return kNoLimit;
    }
    // Stays kNoLimit when the id is not listed.
    int64_t limit = kNoLimit;
    SpinLock lock(m_table.ListLock());
    WithListedRecord(id, [&](TransferRecord& record) { limit = record.Side(direction).speedLimit; });
    return limit;
}

size_t GuiTransferStatusAggregator::GetTransferCount() {
    SpinLock lock(m_table.ListLock());
    m_table.Apply();
    return m_table.Listed().size();
}

// ---- fair shares ------------------------------------------------------------------------------------

void GuiTransferStatusAggregator::ReallocateLimits(int64_t nowMs) {
    // One thread re-shares per period; the others go on at once. Relaxed: the compare-exchange only
    // elects the re-sharer; the aggregator's lock orders its work.
    int64_t last = m_lastReallocateMs.load(std::memory_order_relaxed);
    // The first report only sets the baseline: one at 1000 stores 1000 and re-shares nothing.
    if (last == kUnset) {
        m_lastReallocateMs.compare_exchange_strong(last, nowMs, std::memory_order_relaxed);
        return;
    }
    // With last at 1000, a report before 1000 plus the interval returns; at or after it, only the
    // thread whose compare-exchange wins goes on.
    if (nowMs - last < kReallocateIntervalMs ||
        !m_lastReallocateMs.compare_exchange_strong(last, nowMs, std::memory_order_relaxed)) {
        return;
    }
    SpinLock lock(m_table.ListLock());
    m_table.Apply();
    // Every record's speed is read and its share written in one go, with every shard held.
    TransferTable::EveryShard everyShard(m_table);
    for (int direction : {kDirectionDownload, kDirectionUpload}) {
        // A direction without a global limit keeps its per-transfer limits as set.
        if (m_speedLimits[direction] >= 0) {
            ReallocateDirection(everyShard, direction, m_speedLimits[direction], nowMs);
        }
    }
}

void GuiTransferStatusAggregator::ReallocateDirection(TransferTable::EveryShard& held, int direction,
                                                      int64_t limit, int64_t nowMs) {
    const std::vector<TransferTable::Node*>& listed = m_table.Listed();
    std::vector<ShareDemand> demands;
    demands.reserve(listed.size());
    for (TransferTable::Node* node : listed) {
        TransferRecord& record = held.Record(*node);
        TransferSide& side = record.Side(direction);
        side.Prune(nowMs);
        // Each demand carries the peer address that groups transfers by client, the pacing speed
        // and the id.
        demands.push_back({record.peerAddress, CalcPacingSpeed(side, nowMs), node->id});
    }
    const std::vector<int64_t> shares = ShareAmongClients(limit, demands);
    for (size_t i = 0; i < listed.size(); ++i) {
        // Written by position, so shares[i] belongs to listed[i]; it overwrites any limit
        // SetTransferLimit gave this side.
        held.Record(*listed[i]).Side(direction).speedLimit = shares[i];
    }
}

} // namespace Vuxo
