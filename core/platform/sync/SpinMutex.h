// The short-step lock: a plain (not re-entrant) lock that spins a little before it sleeps, for a step
// that many connection threads take at once and that lasts a few hundred nanoseconds; a thread put to
// sleep and woken again costs far more than such a step. Anything longer, or waited on by a condition
// variable, takes a Mutex (Mutex.h states the policy). Header and one source, so the lowest layer and the
// plug-ins may use it.
//
// The algorithm is the three-state futex lock: m_state is kFree, kLocked (held, nobody asleep) or
// kLockedWithWaiters (held, and someone may sleep on the word). Taking it is a compare-and-swap from
// kFree; a taker that gives up spinning swaps in kLockedWithWaiters and sleeps until the swap finds kFree,
// so a lock taken that way keeps the mark and its unlock wakes the next sleeper. Unlock swaps in kFree and
// wakes one sleeper when the old state carried the mark.
#pragma once

#include "core/platform/sync/ThreadAnnotations.h"

#include <atomic>

namespace Vuxo {

class CAPABILITY("mutex") SpinMutex {
public:
    SpinMutex() = default;
    SpinMutex(const SpinMutex&) = delete;
    SpinMutex& operator=(const SpinMutex&) = delete;

    void lock() ACQUIRE() {
        int expected = kFree;
        // Acquire pairs with the release exchange in unlock: the last holder's steps come before ours.
        if (!m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) {
            LockContended();
        }
    }
    void unlock() RELEASE() {
        // Release pairs with the acquire of the next taker's compare-and-swap or exchange.
        if (m_state.exchange(kFree, std::memory_order_release) == kLockedWithWaiters) {
            WakeWaiter();
        }
    }
    bool try_lock() TRY_ACQUIRE(true) {
        int expected = kFree;
        // Acquire pairs with the release exchange in unlock, as in lock.
        return m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire);
    }
    // try_lock that keeps trying for as long as a contended lock spins, without its sleep.
    bool TryLockSpinning() TRY_ACQUIRE(true);

private:
    static constexpr int kFree = 0;
    static constexpr int kLocked = 1;
    static constexpr int kLockedWithWaiters = 2;

    void LockContended();
    void WakeWaiter();

    std::atomic<int> m_state{kFree};
};

// Holds a SpinMutex for its lifetime.
class SCOPED_CAPABILITY SpinLock {
public:
    explicit SpinLock(SpinMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~SpinLock() RELEASE() { m_mutex.unlock(); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

private:
    SpinMutex& m_mutex;
};

} // namespace Vuxo
