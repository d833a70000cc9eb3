#include "core/transfer/TransferTable.h"

#include "core/platform/sync/Futex.h"

#include <climits>

namespace Vuxo {

namespace {

// The n-th id handed out (from 0): 1 ... INT_MAX, INT_MIN ... -1, then 1 again.
constexpr uint64_t kIdCycle = 0xFFFFFFFFull; // every int but 0

int IdAt(uint64_t n) {
    const uint64_t position = n % kIdCycle;
    if (position < static_cast<uint64_t>(INT_MAX)) {
        return static_cast<int>(position + 1);
    }
    return static_cast<int>(static_cast<int64_t>(INT_MIN) + static_cast<int64_t>(position - INT_MAX));
}

// How many changes a thread pushes between its looks at whether the list needs applying, and between the
// looks at which it waits for its turn.
constexpr unsigned kChangesBetweenApplies = 16;
constexpr unsigned kChangesBetweenWaits = 256;
// How long a thread past the bound sleeps at most before it looks at the list lock again; an apply wakes
// it sooner.
constexpr int kApplyWaitMs = 20;
// Removed nodes kept for reuse in each shard; a burst of connections leaves no more than this behind.
constexpr size_t kSparesPerShard = 64;
// The most changes a reporting thread applies in one hold of the list lock. Among thousands of runnable
// connection threads a holder that the scheduler takes off the processor waits a long turn (a fifth of a
// second at two thousand) before it runs again, and nobody can apply meanwhile: the longer the holds, the
// likelier that is, and a backlog applied whole made the next hold longer still, until the server only
// went on in bursts. Bounded holds keep it to the odd, short hold.
constexpr size_t kChangesPerApply = 256;

} // namespace

TransferTable::TransferTable(Clock& clock) : m_clock(clock) {}

TransferTable::~TransferTable() {
    SpinLock lock(m_lock);
    Apply();
    for (Node* node : m_listed) {
        delete node;
    }
    for (Shard& shard : m_shards) {
        SpinLock shardLock(shard.lock);
        while (Node* node = TakeSpare(shard)) {
            delete node;
        }
    }
}

int TransferTable::FollowingId(int id) {
    if (id == INT_MAX) {
        return INT_MIN;
    }
    return id == -1 ? 1 : id + 1;
}

size_t TransferTable::ShardIndexOf(TransferKey key) {
    // Keys are addresses: the low bits are alignment, so mix the whole word before taking the top bits.
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> 58);
}

// ---- reporting threads ------------------------------------------------------------------------------

TransferRecord& TransferTable::Add(Shard& shard, TransferKey key) {
    int id;
    // Relaxed: only the count's atomicity makes ids unique; the record is published by its arrival.
    const uint64_t n = m_idsTaken.fetch_add(1, std::memory_order_relaxed);
    if (n < kIdCycle) {
        id = IdAt(n); // the first round: no id is taken yet
    } else {
        // After a wrap the id must not be held by a listed record, which only the list knows; its lock
        // comes before ours, so ours is let go meanwhile (the caller holds it exactly once).
        shard.lock.unlock();
        id = TakeIdAfterWrap(n);
        shard.lock.lock();
        const auto found = shard.nodes.find(key);
        if (found != shard.nodes.end()) {
            return RecordIn(shard, *found->second); // another thread reported the same key meanwhile
        }
    }
    // A node of this shard's spares keeps the storage of its strings and samples.
    Node* node = TakeSpare(shard);
    if (node == nullptr) {
        node = new Node(shard);
    }
    node->key = key;
    node->id = id;
    TransferRecord& record = RecordIn(shard, *node);
    record.key = key;
    record.id = id;
    const int64_t now = m_clock.NowMs();
    record.download.startClockMs = now;
    record.upload.startClockMs = now;
    shard.nodes.emplace(key, node);
    // Pushed under the shard lock, so that the departure (also pushed under it) always comes later.
    node->arrival.node = node;
    Push(node->arrival);
    return record;
}

bool TransferTable::Remove(Shard& shard, TransferKey key) {
    const auto found = shard.nodes.find(key);
    if (found == shard.nodes.end()) {
        return false;
    }
    Node* node = found->second;
    shard.nodes.erase(found);
    node->departure.node = node;
    Push(node->departure);
    return true;
}

int TransferTable::TakeIdAfterWrap(uint64_t n) {
    for (;; n = m_idsTaken.fetch_add(1, std::memory_order_relaxed)) { // relaxed: as in FindOrAdd
        // A record that still holds the id was added four billion ids ago: its arrival is applied.
        const int id = IdAt(n);
        SpinLock lock(m_lock);
        Apply();
        if (FindById(id) == nullptr) {
            return id;
        }
    }
}

void TransferTable::Push(Change& change) {
    // Counted before the push, so that an apply never takes a change it has not counted; relaxed, since
    // the push below publishes it with the change (to the applier's fetch_sub after its exchange).
    m_pendingChanges.fetch_add(1, std::memory_order_relaxed);
    change.next = m_changes.load(std::memory_order_relaxed); // a first guess; the exchange corrects it
    // Release: pairs with the exchange in TakeChanges, which then sees the link, the node's key and id,
    // and the record as it was made. Sequentially consistent, and correctness rests on it: the pusher
    // then looks at the pending notification (NotifyThrottle::TakeTurn, seq_cst), and the GUI clears it
    // (NotifyThrottle::Looking, seq_cst) before it takes the changes; in the one order of those four,
    // either the GUI's exchange comes after this push and takes it, or the pusher's look comes after the
    // clearing and it posts a notification, so the GUI looks again. Failure needs no order: the value is
    // only a guess for the next try.
    while (!m_changes.compare_exchange_weak(change.next, &change, std::memory_order_seq_cst,
                                            std::memory_order_relaxed)) {
    }
}

void TransferTable::ApplyNowAndThen() {
    thread_local unsigned pushed = 0;
    ++pushed;
    // Relaxed: the count is a bound to act on; a stale read only moves an apply by one report.
    if (m_pendingChanges.load(std::memory_order_relaxed) >= kMostPendingChanges) {
        WaitForApply();
    } else if (pushed % kChangesBetweenWaits == 0) {
        SpinLock lock(m_lock);
        Apply(kChangesPerApply);
    } else if (pushed % kChangesBetweenApplies == 0 && m_lock.try_lock()) {
        Apply(kChangesPerApply);
        m_lock.unlock();
    }
}

void TransferTable::WaitForApply() {
    // Each change holds a record until it is applied, and a holder of the list lock kept off the processor
    // among thousands of connection threads would otherwise let them pile up by the hundred thousand. The
    // threads past the bound do not queue on the lock, though: queued there they would take it one by
    // one, each woken in turn for an apply of a few changes, long after the changes were applied. They
    // apply the changes when the lock comes free within a spin, else sleep until an apply, which wakes them
    // all at once.
    // Sequentially consistent, and correctness rests on it: this thread counts itself in and then reads
    // the apply count; an apply adds to the apply count and then reads this one (Apply). In the one order
    // of the four, either the apply sees a waiter and wakes it, or this thread reads the new apply count
    // and its futex wait returns at once; with weaker orders both reads could miss, and the waiter would
    // sleep out kApplyWaitMs although the changes were applied.
    m_applyWaiters.fetch_add(1, std::memory_order_seq_cst);
    // Relaxed: a stale count costs one more round, which reads it again.
    while (m_pendingChanges.load(std::memory_order_relaxed) >= kMostPendingChanges) {
        const int applies = m_applies.load(std::memory_order_seq_cst); // see above
        if (m_lock.TryLockSpinning()) {
            Apply(); // all of them: the waiters are woken once, not for every part
            m_lock.unlock();
            break;
        }
        FutexWaitFor(m_applies, applies, kApplyWaitMs);
    }
    m_applyWaiters.fetch_sub(1, std::memory_order_relaxed); // relaxed: at worst an apply wakes nobody
}

// ---- the list -------------------------------------------------------------------------------------------

void TransferTable::TakeChanges() {
    // Acquire, and seq_cst: pairs with the compare-exchange in Push (see there).
    Change* change = m_changes.exchange(nullptr, std::memory_order_seq_cst);
    // The stack holds the most recent first; the changes are applied oldest first, after those taken
    // before. A record that came and went within the changes taken so far was never seen by anyone: it
    // only goes back to its shard.
    Change* ordered = nullptr;
    Change* last = change;
    while (change != nullptr) {
        Change* next = change->next;
        if (change == &change->node->departure) {
            change->node->goneAgain = true;
        }
        change->next = ordered;
        ordered = change;
        change = next;
    }
    if (ordered == nullptr) {
        return;
    }
    if (m_takenTail != nullptr) {
        m_takenTail->next = ordered;
    } else {
        m_taken = ordered;
    }
    m_takenTail = last;
}

void TransferTable::Apply(size_t most) {
    TakeChanges();
    size_t applied = 0;
    while (m_taken != nullptr && applied < most) {
        Change* change = m_taken;
        m_taken = change->next; // read first: a recycled node may be reused (and pushed) at once
        if (m_taken == nullptr) {
            m_takenTail = nullptr;
        }
        Node* node = change->node;
        if (change == &node->arrival) {
            if (!node->goneAgain) {
                List(node);
            }
        } else {
            if (node->listed) {
                Unlist(node);
            }
            Recycle(node);
        }
        ++applied;
    }
    // Relaxed: the count is only a bound (see ApplyNowAndThen); it cannot run below zero, since each
    // change was counted before the push that this apply's exchange acquired.
    m_pendingChanges.fetch_sub(applied, std::memory_order_relaxed);
    // Sequentially consistent, against the waiter count: see WaitForApply.
    m_applies.fetch_add(1, std::memory_order_seq_cst);
    if (m_applyWaiters.load(std::memory_order_seq_cst) > 0) {
        FutexWakeAll(m_applies);
    }
}

void TransferTable::List(Node* node) {
    node->listed = true;
    node->index = m_listed.size();
    m_listed.push_back(node);
    m_addedIds.push_back(node->id);
    m_unannounced.insert(node->id);
}

void TransferTable::Unlist(Node* node) {
    const size_t index = node->index;
    node->listed = false;
    if (index + 1 != m_listed.size()) {
        m_listed[index] = m_listed.back();
        m_listed[index]->index = index;
    }
    m_listed.pop_back();

    if (m_unannounced.erase(node->id) == 0) {
        m_removedIds.push_back(node->id);
    } else if (m_addedIds.size() > 2 * m_unannounced.size() + 64) {
        // Nobody takes the events (no view yet): forget the ids of records that are gone.
        std::erase_if(m_addedIds,
                      [this](int added) REQUIRES(m_lock) { return m_unannounced.count(added) == 0; });
    }
}

void TransferTable::Recycle(Node* node) {
    // Its key left the shard before its departure was pushed, and the departure is applied: nobody else
    // can reach the node now. The applier holds the list lock, so it takes no shard lock here: waiting
    // there for a shard lock behind a holder the scheduler had set aside stopped every connection. The
    // node goes back through the shard's returned stack instead, which the shard takes under its lock.
    Shard& shard = node->shard;
    node->record.Reset();
    node->key = nullptr;
    node->id = 0;
    node->listed = false;
    node->goneAgain = false;
    // Relaxed: the count only bounds the stack; an overshoot by a racing thread is taken back at once.
    if (shard.returnedCount.fetch_add(1, std::memory_order_relaxed) >= kSparesPerShard) {
        shard.returnedCount.fetch_sub(1, std::memory_order_relaxed);
        delete node;
        return;
    }
    node->nextReturned = shard.returned.load(std::memory_order_relaxed); // a guess, as in Push
    // Release: pairs with the exchange in TakeSpare, whose taker then sees the reset node and its link.
    while (!shard.returned.compare_exchange_weak(node->nextReturned, node, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
    }
}

TransferTable::Node* TransferTable::TakeSpare(Shard& shard) {
    if (shard.spare.empty()) {
        // Only the whole stack is ever taken, so a node pushed meanwhile cannot be taken twice (and no
        // node leaves and comes back between a pusher's guess and its exchange). Acquire: pairs with the
        // compare-exchange in Recycle.
        for (Node* node = shard.returned.exchange(nullptr, std::memory_order_acquire); node != nullptr;) {
            Node* next = node->nextReturned;
            shard.returnedCount.fetch_sub(1, std::memory_order_relaxed); // a bound, as in Recycle
            if (shard.spare.size() < kSparesPerShard) {
                shard.spare.push_back(node);
            } else {
                delete node;
            }
            node = next;
        }
    }
    if (shard.spare.empty()) {
        return nullptr;
    }
    Node* node = shard.spare.back();
    shard.spare.pop_back();
    return node;
}

TransferTable::Node* TransferTable::FindById(int id) const {
    // Only the GUI asks by id, and seldom: a walk over the listed records costs no index to keep.
    for (Node* node : m_listed) {
        if (node->id == id) {
            return node;
        }
    }
    return nullptr;
}

void TransferTable::TakeEvents(std::vector<int>& added, std::vector<int>& removed) {
    for (auto it = m_addedIds.rbegin(); it != m_addedIds.rend(); ++it) {
        if (m_unannounced.erase(*it) != 0) {
            added.push_back(*it);
        }
    }
    m_addedIds.clear();
    removed.assign(m_removedIds.rbegin(), m_removedIds.rend());
    m_removedIds.clear();
}

// ---- every shard at once --------------------------------------------------------------------------------

TransferTable::EveryShard::EveryShard(TransferTable& table) : m_table(table) {
    for (Shard& shard : m_table.m_shards) {
        shard.lock.lock();
    }
}

TransferTable::EveryShard::~EveryShard() {
    for (Shard& shard : m_table.m_shards) {
        shard.lock.unlock();
    }
}

} // namespace Vuxo
