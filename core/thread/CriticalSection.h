// The re-entrant lock and its scoped guard: for a manager that calls itself while holding its own lock.
// Which lock where is written once, in core/platform/sync/Mutex.h; this is the lock for re-entry, not the
// default, and a short step that only needs a spin takes a SpinMutex. It also offers
// lock()/unlock()/try_lock() so std guards and std::scoped_lock work. Each shared structure owns its
// section; ScopedLock holds one section for the lifetime of the guard. Clang's thread-safety analysis knows
// no re-entry: it reports a section taken twice in one function (such a function says
// NO_THREAD_SAFETY_ANALYSIS and why), and does not see re-entry through a call, so a function that may be
// called with the section held must not say EXCLUDES.
//
// A SpinMutex does the locking; the section adds its holder and depth. Invariants: only the holder changes
// m_depth and sets m_owner (to itself on taking, to no thread before giving the lock back); a thread reads
// m_owner only to ask "is it me", which its own last store answers without any ordering.
#pragma once

#include "core/platform/sync/SpinMutex.h"
#include "core/platform/sync/ThreadAnnotations.h"
#include "core/thread/Noncopyable.h"

#include <atomic>
#include <thread>

namespace Vuxo {

class CAPABILITY("critical section") CriticalSection : private Noncopyable {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;

    void Lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS { // the inner lock is held past this function
        if (IsHeldHere()) {
            ++m_depth;
            return;
        }
        m_lock.lock();
        Take();
    }

    void Unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS { // releases what Lock took
        if (--m_depth != 0) {
            return;
        }
        m_owner.store(std::thread::id(), std::memory_order_relaxed); // read only by its writer (see above)
        m_lock.unlock();
    }

    bool TryLock() TRY_ACQUIRE(true) NO_THREAD_SAFETY_ANALYSIS { // as Lock
        if (IsHeldHere()) {
            ++m_depth;
            return true;
        }
        if (!m_lock.try_lock()) {
            return false;
        }
        Take();
        return true;
    }

    // TryLock that keeps trying for as long as a contended Lock spins, without its sleep.
    bool TryLockSpinning() TRY_ACQUIRE(true) NO_THREAD_SAFETY_ANALYSIS { // as Lock
        if (IsHeldHere()) {
            ++m_depth;
            return true;
        }
        if (!m_lock.TryLockSpinning()) {
            return false;
        }
        Take();
        return true;
    }

    // Lockable names, for std::lock_guard, std::unique_lock and std::scoped_lock.
    void lock() ACQUIRE() { Lock(); }
    void unlock() RELEASE() { Unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return TryLock(); }

private:
    // Relaxed: equal only when this thread stored its own id and has not cleared it since.
    bool IsHeldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void Take() {
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed); // read only by its writer
        m_depth = 1;
    }

    SpinMutex m_lock;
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
