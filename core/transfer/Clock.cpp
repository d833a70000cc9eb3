/*
 * Steady clock: NowMs reads std::chrono::steady_clock in milliseconds, and SleepFor waits on a
 * generation counter that WakeAll bumps, ending every sleep in progress.
 */
#include "core/transfer/Clock.h"

#include <chrono>

namespace Vuxo {

SteadyClock& SteadyClock::Instance() {
    // Never destroyed: connection threads may still pace themselves while static objects go away.
    static SteadyClock* clock = new SteadyClock;
    return *clock;
}

int64_t SteadyClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SteadyClock::SleepFor(int64_t ms) {
    if (ms <= 0) {
        return true;
    }
    MutexLock lock(m_mutex);
    // Only a WakeAll after this point ends the sleep; one that came earlier does not.
    const uint64_t generation = m_generation;
    const bool woken = m_wake.wait_for(lock.Native(), std::chrono::milliseconds(ms),
                                       [&]() REQUIRES(m_mutex) { return m_generation != generation; });
    // wait_for gives the predicate's value, true when woken early, hence the negation.
    return !woken;
}

void SteadyClock::WakeAll() {
    {
        MutexLock lock(m_mutex);
        ++m_generation;
    }
    m_wake.notify_all();
}

} // namespace Vuxo
