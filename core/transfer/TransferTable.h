// The table of live transfer records behind GuiTransferStatusAggregator: one record per key, spread over
// 64 shards so that connections reporting at once seldom meet on a lock, and the list of the live records
// that the GUI reads (their order, and the ids added and removed since it last asked).
// Owned by the aggregator. Each shard's lock guards its keys' map, its spare nodes and its nodes' records;
// the list lock (ListLock) guards the list, the changes taken for it, and what the owner guards with it.
// The list lock is taken before a shard lock, never after: no thread waits for the list lock while it
// holds a shard lock.
//
// How it works. A reporting thread touches only its key's shard: under the shard lock it finds the key's
// node or makes one (from the shard's spares when it can) and pushes the node's arrival, a link inside the
// node, onto one lock-free stack of membership changes (a Treiber stack, most recent first); Remove takes
// the key out of the map and pushes the node's departure, also under the shard lock, so that a node's
// departure is always pushed after its arrival. Whoever next needs the list takes the whole stack with one
// exchange under the list lock, reverses it behind the changes taken before, and applies them oldest
// first: an arrival lists the node, a departure unlists it (the last node moves into the gap) and recycles
// it. A node whose arrival and departure are taken together was never seen by anyone and is never listed.
// A recycled node is reset and pushed onto its shard's lock-free stack of returned nodes, without the
// shard lock (see Apply); the shard takes that whole stack under its lock when its spares run out.
//
// Invariants:
// - A node is in its shard's map from its arrival until its departure is pushed, and listed from the apply
//   of its arrival until the apply of its departure. It is recycled only once its departure is applied;
//   then no map, list or pending change reaches it, so it is reset without any lock.
// - A node stays in one shard all its life (spares and returned nodes stay in their shard), so its record
//   is always guarded by the same lock, and its key and id do not change while it is listed.
// - The pending count is the number of changes pushed and not yet applied; a reporting thread may run
//   ahead of it by one change (it counts before it pushes), so it is a bound to act on, never an index.
// - The n-th record (from 0) gets IdAt(n): 1 ... INT_MAX, INT_MIN ... -1, then 1 again. Until the ids
//   wrap no id is in use twice; after that a new id is checked against the list first.
//
// Applying. The GUI and a re-allocation apply whenever they take the list lock. Reporting threads apply now
// and then (ApplyNowAndThen), so that a server nobody watches does not collect changes without end: every
// kChangesBetweenApplies changes when the lock is free, every kChangesBetweenWaits waiting for it, and past
// kMostPendingChanges each one waits until the changes are applied (WaitForApply).
#pragma once

#include "core/platform/sync/SpinMutex.h"
#include "core/platform/sync/ThreadAnnotations.h"
#include "core/transfer/Clock.h"
#include "core/transfer/TransferRecord.h"
#include "core/transfer/TransferStatusAggregator.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Vuxo {

class TransferTable {
public:
    class Node;
    // A membership change waiting to be applied: a node's arrival or its departure. Each node carries one
    // of each, so pushing one allocates nothing.
    struct Change {
        Change* next = nullptr;
        Node* node = nullptr;
    };
    // The keys hashing to one shard: the nodes reported under them and the spare nodes for the next ones.
    // Reports hold the shard lock for a few instructions, many connections at once: a SpinMutex, whose
    // short spin before sleeping is what keeps that cheap.
    struct alignas(64) Shard {
        SpinMutex lock;
        std::unordered_map<TransferKey, Node*> nodes GUARDED_BY(lock);
        std::vector<Node*> spare GUARDED_BY(lock); // removed nodes, reset, for the next records of this shard
        // Recycled nodes handed back without the shard lock (a Treiber stack, only ever taken whole), and
        // how many; see Recycle and TakeSpare.
        std::atomic<Node*> returned{nullptr};
        std::atomic<size_t> returnedCount{0};
    };
    // One live transfer: its record, guarded by its shard's lock, and its place in the list.
    class Node {
    public:
        explicit Node(Shard& home) : shard(home) {}

        Shard& shard; // the shard of its key, for its whole life
        // Set with the record's own before the arrival is pushed and kept until the node is recycled, so
        // that the list lock alone lets them be read while the node is listed.
        TransferKey key = nullptr;
        int id = 0;
        TransferRecord record GUARDED_BY(shard.lock);

    private:
        friend class TransferTable;
        // Under the table's list lock (which a node cannot name: it does not know its table); only the
        // table's functions that require that lock touch them.
        size_t index = 0; // in the list, while listed
        bool listed = false;
        bool goneAgain = false;       // its departure is among the changes taken and not yet applied
        Node* nextReturned = nullptr; // in its shard's returned stack
        Change arrival;
        Change departure;
    };
    // Holds every shard lock, in index order, for its lifetime: a re-sharing of the limits reads and
    // writes every listed record at once. Taken under the list lock, like any shard lock.
    class EveryShard {
    public:
        // The analysis follows no lock taken in a loop, nor a record's lock among 64 held at once.
        explicit EveryShard(TransferTable& table) REQUIRES(table.m_lock) NO_THREAD_SAFETY_ANALYSIS;
        ~EveryShard() NO_THREAD_SAFETY_ANALYSIS;
        EveryShard(const EveryShard&) = delete;
        EveryShard& operator=(const EveryShard&) = delete;

        TransferRecord& Record(Node& node) NO_THREAD_SAFETY_ANALYSIS { return node.record; }

    private:
        TransferTable& m_table;
    };

    static constexpr size_t kShardCount = 64;
    // Changes pushed and not yet applied from which every reporting thread waits for them to be applied.
    static constexpr size_t kMostPendingChanges = 8192;

    // The clock stamps new records' start.
    explicit TransferTable(Clock& clock);
    ~TransferTable();
    TransferTable(const TransferTable&) = delete;
    TransferTable& operator=(const TransferTable&) = delete;

    // The id after `id`: 1 ... INT_MAX, INT_MIN ... -1, then 1 again; 0 is never given.
    static int FollowingId(int id);

    // ---- reporting threads: a key's record, under its shard's lock
    Shard& ShardOf(TransferKey key) { return m_shards[ShardIndexOf(key)]; }
    // The key's record, added (and its arrival pushed) when missing. Once the ids have wrapped it lets the
    // shard lock go while it takes an id, so the caller must hold it exactly once.
    TransferRecord& FindOrAdd(Shard& shard, TransferKey key) REQUIRES(shard.lock) {
        const auto found = shard.nodes.find(key); // here, so that every report inlines the common case
        return found != shard.nodes.end() ? RecordIn(shard, *found->second) : Add(shard, key);
    }
    // Takes the key's node out of its shard and pushes its departure; false when the key has none.
    bool Remove(Shard& shard, TransferKey key) REQUIRES(shard.lock);
    // For a reporting thread that pushed a change and holds no lock: applies the changes now and then.
    void ApplyNowAndThen() EXCLUDES(m_lock);

    // ---- the list, under the list lock
    SpinMutex& ListLock() const RETURN_CAPABILITY(m_lock) { return m_lock; }
    // Applies the changes pushed so far in the order they were pushed, or only the `most` oldest of them.
    // Takes no shard lock (see Recycle).
    void Apply(size_t most = std::numeric_limits<size_t>::max()) REQUIRES(m_lock);
    // The listed nodes, in no set order; what the last Apply left.
    const std::vector<Node*>& Listed() const REQUIRES(m_lock) { return m_listed; }
    // The listed node with this id, or null; after Apply.
    Node* FindById(int id) const REQUIRES(m_lock);
    // The ids listed and not yet announced, and the announced ids unlisted since, each most recent first;
    // both count as announced from now on.
    void TakeEvents(std::vector<int>& added, std::vector<int>& removed) REQUIRES(m_lock);

private:
    static size_t ShardIndexOf(TransferKey key);
    // FindOrAdd for a key the shard does not have.
    TransferRecord& Add(Shard& shard, TransferKey key) REQUIRES(shard.lock);
    // An id for a new record once the ids have wrapped; takes the list lock.
    int TakeIdAfterWrap(uint64_t n) EXCLUDES(m_lock);
    void Push(Change& change);
    // Moves the changes pushed so far behind those taken before, oldest first.
    void TakeChanges() REQUIRES(m_lock);
    // Past the bound: applies the changes if the list lock comes free within a spin, else sleeps until an
    // apply.
    void WaitForApply() EXCLUDES(m_lock);
    void List(Node* node) REQUIRES(m_lock);
    void Unlist(Node* node) REQUIRES(m_lock);
    // Resets a node nobody reaches any more and hands it back to its shard; takes no lock. Unchecked: that
    // nobody else reaches the node is what makes its record free to reset, which the analysis cannot see.
    static void Recycle(Node* node) NO_THREAD_SAFETY_ANALYSIS;
    // A spare node of the shard, or null.
    static Node* TakeSpare(Shard& shard) REQUIRES(shard.lock);
    // The record of a node found in (or just added to) `shard`. Unchecked inside: the analysis cannot tell
    // that a node found in the shard's map is guarded by that shard's lock.
    static TransferRecord& RecordIn(Shard& shard, Node& node) REQUIRES(shard.lock) NO_THREAD_SAFETY_ANALYSIS {
        assert(&node.shard == &shard);
        (void)shard;
        return node.record;
    }

    Clock& m_clock;
    Shard m_shards[kShardCount];
    std::atomic<Change*> m_changes{nullptr}; // pushed and not yet taken, most recent first
    std::atomic<size_t> m_pendingChanges{0}; // pushed and not yet applied
    std::atomic<int> m_applies{0};           // counts the applies, for the threads that wait for one
    std::atomic<int> m_applyWaiters{0};      // threads in WaitForApply
    std::atomic<uint64_t> m_idsTaken{0};     // ids handed out so far; the next is IdAt(m_idsTaken)

    // The list lock. A SpinMutex, for its spin and for TryLockSpinning, which WaitForApply needs. The order
    // names the first shard's lock, but the analysis compares the member, so it orders every shard's (clang
    // 14 checks orders only with -Wthread-safety-beta).
    mutable SpinMutex m_lock ACQUIRED_BEFORE(m_shards[0].lock);
    Change* m_taken GUARDED_BY(m_lock) = nullptr;     // taken off m_changes, not yet applied, oldest first
    Change* m_takenTail GUARDED_BY(m_lock) = nullptr; // the last of them
    std::vector<Node*> m_listed GUARDED_BY(m_lock);   // dense; unlisting moves the last into the gap
    std::vector<int> m_addedIds GUARDED_BY(m_lock);   // in order of listing; may hold ids since unlisted
    std::unordered_set<int> m_unannounced GUARDED_BY(m_lock); // ids listed, still listed, not announced
    std::vector<int> m_removedIds GUARDED_BY(m_lock);         // announced ids unlisted since, in order
};

} // namespace Vuxo
