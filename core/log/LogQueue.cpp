#include "core/log/LogQueue.h"

#include <utility>

namespace Vuxo {

LogQueue& LogQueue::GetInstance() {
    // Never destroyed: connection threads may still log while static objects are torn down at exit.
    static LogQueue& queue = *new LogQueue;
    return queue;
}

LogQueue::LogQueue() {
    for (size_t i = 0; i < kCapacity; ++i) {
        // Relaxed: no other thread sees the queue before its construction is published.
        m_slots[i].turn.store(i, std::memory_order_relaxed);
    }
}

void LogQueue::Push(int level, std::u16string text) {
    // Relaxed: only a guess at the position to claim; the turn and the compare-and-swap decide.
    uint64_t position = m_pushAt.load(std::memory_order_relaxed);
    size_t waiting = kCapacity;
    for (;;) {
        Slot& slot = m_slots[position % kCapacity];
        // Acquire pairs with the taker's release of the turn in TakeNext: its move out of the slot comes
        // before our write into it.
        const uint64_t turn = slot.turn.load(std::memory_order_acquire);
        if (turn == position) {
            // Relaxed: the claim needs only that one pusher wins the position; the slot's contents are
            // ordered by its turn (the acquire above and the release below).
            if (m_pushAt.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.entry = LogEntry{level, std::move(text)};
                // Release pairs with the taker's acquire of the turn in TakeNext: the entry is whole
                // before the slot reads as filled.
                slot.turn.store(position + 1, std::memory_order_release);
                // Relaxed: only a count for the choice of an urgent notification. The taker may already
                // be past this entry, so the count stops at zero.
                const uint64_t takeAt = m_takeAt.load(std::memory_order_relaxed);
                waiting = takeAt < position + 1 ? static_cast<size_t>(position + 1 - takeAt) : 0;
                break;
            }
        } else if (turn < position) {
            break; // the slot still holds the entry of one lap before: the ring is full
        } else {
            // Another pusher took this position. Relaxed, as the first guess.
            position = m_pushAt.load(std::memory_order_relaxed);
        }
    }
    // Waking the GUI thread is a system call, made once the entry is in its slot, so the notification
    // never comes before its entry.
    if (waiting >= kUrgentFill) {
        NotifyUrgently();
    } else {
        Notify();
    }
}

bool LogQueue::TakeNext(LogEntry& entry, uint64_t end) {
    // Relaxed: only takers store it, under m_takeLock, which we hold.
    const uint64_t position = m_takeAt.load(std::memory_order_relaxed);
    if (position == end) {
        return false;
    }
    Slot& slot = m_slots[position % kCapacity];
    // Acquire pairs with the pusher's release of the turn in Push: its entry is whole.
    if (slot.turn.load(std::memory_order_acquire) != position + 1) {
        return false; // empty, or its pusher has not filled it yet
    }
    entry = std::move(slot.entry);
    slot.entry.text = std::u16string();
    // Relaxed: pushers read it only for their count (see Push); takers are ordered by m_takeLock.
    m_takeAt.store(position + 1, std::memory_order_relaxed);
    // Free for the next lap's push. Release pairs with the pusher's acquire of the turn in Push: the
    // move out of the slot comes before the next lap's write into it.
    slot.turn.store(position + kCapacity, std::memory_order_release);
    return true;
}

size_t LogQueue::PopBatch(std::deque<LogEntry>& entries, size_t most) {
    MutexLock guard(m_takeLock);
    // What waits now, not what pushers add into the slots freed meanwhile: a flood must not keep the
    // taker here. Relaxed: only a bound; each slot's turn says whether its entry is there.
    const uint64_t end = m_pushAt.load(std::memory_order_relaxed);
    size_t count = 0;
    LogEntry entry;
    while (count < most && TakeNext(entry, end)) {
        entries.push_back(std::move(entry));
        ++count;
    }
    return count;
}

bool LogQueue::Pop(LogEntry& entry) {
    MutexLock guard(m_takeLock);
    return TakeNext(entry, m_pushAt.load(std::memory_order_relaxed)); // relaxed: a bound, as in PopBatch
}

} // namespace Vuxo
