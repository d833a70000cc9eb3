#include "core/platform/sync/SpinMutex.h"

#include "core/platform/sync/Futex.h"

namespace Vuxo {

namespace {

// About a microsecond or two of waiting: longer than most guarded steps, far shorter than a sleep and wake.
constexpr int kSpinRounds = 200;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void SpinMutex::LockContended() {
    for (int round = 0; round < kSpinRounds; ++round) {
        CpuRelax();
        int expected = kFree;
        // Look before writing, so spinners do not pull the line away from the holder. The look is relaxed:
        // it only decides whether to try; the compare-and-swap's acquire pairs with unlock's release.
        if (m_state.load(std::memory_order_relaxed) == kFree &&
            m_state.compare_exchange_weak(expected, kLocked, std::memory_order_acquire)) {
            return;
        }
    }
    // Mark the lock as wanted and sleep until an unlock sees the mark; the lock is taken with the mark
    // kept, since other sleepers may remain. The exchange that finds kFree takes the lock: its acquire
    // pairs with unlock's release. The kernel compares the word with the mark before it sleeps, so an
    // unlock between the exchange and the sleep makes the sleep return at once.
    while (m_state.exchange(kLockedWithWaiters, std::memory_order_acquire) != kFree) {
        FutexWait(m_state, kLockedWithWaiters);
    }
}

bool SpinMutex::TryLockSpinning() {
    for (int round = 0; round < kSpinRounds; ++round) {
        // Relaxed look, as in LockContended; try_lock's compare-and-swap acquires.
        if (m_state.load(std::memory_order_relaxed) == kFree && try_lock()) {
            return true;
        }
        CpuRelax();
    }
    return try_lock();
}

void SpinMutex::WakeWaiter() {
    FutexWakeOne(m_state);
}

} // namespace Vuxo
