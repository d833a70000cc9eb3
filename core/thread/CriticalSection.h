// The re-entrant lock and its scoped guard: for a manager that calls itself while holding its own lock.
// Which lock where is written once, in core/platform/sync/Mutex.h (the plain and reader-writer locks);
// this is the lock for re-entry, not the default. It also offers lock()/unlock()/try_lock() so std guards
// and std::scoped_lock work. Each shared structure owns its section; ScopedLock holds one section for the
// lifetime of the guard. A section may guard a short step that many connection threads take at once, so a
// contended Lock spins a little before it sleeps: a thread put to sleep and woken again costs far more
// than the step it waited for. Clang's thread-safety analysis knows no re-entry: it reports a section
// taken twice in one function (such a function says NO_THREAD_SAFETY_ANALYSIS and why), and does not see
// re-entry through a call, so a function that may be called with the section held must not say EXCLUDES.
//
// The algorithm is the three-state futex lock: m_state is kFree, kLocked (held, nobody asleep) or
// kLockedWithWaiters (held, and someone may sleep on the word). Taking it is a compare-and-swap from
// kFree; a taker that gives up spinning swaps in kLockedWithWaiters and sleeps until the swap finds kFree,
// so a lock taken that way keeps the mark and its Unlock wakes the next sleeper. Unlock swaps in kFree
// and wakes one sleeper when the old state carried the mark. Invariants: only the holder changes
// m_depth and sets m_owner (to itself on taking, to no thread before giving the lock back); a thread
// reads m_owner only to ask "is it me", which its own last store answers without any ordering.
#pragma once

#include "core/platform/sync/ThreadAnnotations.h"
#include "core/thread/Noncopyable.h"

#include <atomic>
#include <thread>

namespace Vuxo {

class CAPABILITY("critical section") CriticalSection : private Noncopyable {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;

    void Lock() ACQUIRE() {
        const std::thread::id self = std::this_thread::get_id();
        // Relaxed: equal only when this thread stored its own id and has not cleared it since.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int expected = kFree;
        // Acquire pairs with the release exchange in Unlock: the last holder's steps come before ours.
        if (!m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) {
            LockContended();
        }
        m_owner.store(self, std::memory_order_relaxed); // read only by its writer (see above)
        m_depth = 1;
    }

    void Unlock() RELEASE() {
        if (--m_depth != 0) {
            return;
        }
        m_owner.store(std::thread::id(), std::memory_order_relaxed); // read only by its writer (see above)
        // Release pairs with the acquire of the next taker's compare-and-swap or exchange.
        if (m_state.exchange(kFree, std::memory_order_release) == kLockedWithWaiters) {
            WakeWaiter();
        }
    }

    bool TryLock() TRY_ACQUIRE(true) {
        const std::thread::id self = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == self) { // relaxed: as in Lock
            ++m_depth;
            return true;
        }
        int expected = kFree;
        // Acquire pairs with the release exchange in Unlock, as in Lock.
        if (!m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) {
            return false;
        }
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }

    // TryLock that keeps trying for as long as a contended Lock spins, without its sleep.
    bool TryLockSpinning() TRY_ACQUIRE(true);

    // Lockable names, for std::lock_guard, std::unique_lock and std::scoped_lock.
    void lock() ACQUIRE() { Lock(); }
    void unlock() RELEASE() { Unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return TryLock(); }

private:
    static constexpr int kFree = 0;
    static constexpr int kLocked = 1;
    static constexpr int kLockedWithWaiters = 2;

    void LockContended();
    void WakeWaiter();

    std::atomic<int> m_state{kFree};
    // The holder, so that the holder's own Lock only counts; only the holder sets it to itself.
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // touched by the holder only
};

class SCOPED_CAPABILITY ScopedLock : private Noncopyable {
public:
    explicit ScopedLock(CriticalSection& section) ACQUIRE(section) : m_section(section) { m_section.Lock(); }
    explicit ScopedLock(CriticalSection* section) ACQUIRE(section) : m_section(*section) { m_section.Lock(); }
    ~ScopedLock() RELEASE() { m_section.Unlock(); }

private:
    CriticalSection& m_section;
};

} // namespace Vuxo
