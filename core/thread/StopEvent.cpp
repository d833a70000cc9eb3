/*
 * Implements the manual-reset event: every operation takes the mutex, Set raises the flag and
 * wakes all waiters, and each wait re-checks the flag.
 */
#include "core/thread/StopEvent.h"

namespace Vuxo {

void StopEvent::Set() {
    {
        MutexLock guard(m_mutex);
        m_set = true;
    }
    // Notified after the lock is let go, so a woken waiter need not block on the mutex at once.
    m_changed.notify_all();
}

void StopEvent::Reset() {
    MutexLock guard(m_mutex);
    m_set = false;
}

bool StopEvent::IsSet() const {
    MutexLock guard(m_mutex);
    return m_set;
}

bool StopEvent::WaitFor(std::chrono::milliseconds timeout) const {
    MutexLock guard(m_mutex);
    if (timeout <= std::chrono::milliseconds::zero()) {
        return m_set;
    }
    return m_changed.wait_for(guard.Native(), timeout, [this]() REQUIRES(m_mutex) { return m_set; });
}

void StopEvent::Wait() const {
    MutexLock guard(m_mutex);
    m_changed.wait(guard.Native(), [this]() REQUIRES(m_mutex) { return m_set; });
}

} // namespace Vuxo
