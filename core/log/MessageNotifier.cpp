/*
 * Passes each notification to the target SetTarget stored; posts read it under the shared lock so
 * many threads post at once, while SetTarget writes all four fields together under the exclusive
 * lock.
 */
#include "core/log/MessageNotifier.h"

namespace Vuxo {

void MessageNotifier::SetTarget(NotificationTarget* target, unsigned message, uintptr_t wParam,
                                intptr_t lParam) {
    WriterLock guard(m_lock);
    m_target = target;
    m_message = message;
    m_wParam = wParam;
    m_lParam = lParam;
}

void MessageNotifier::Notify() {
    ReaderLock guard(m_lock);
    // Without a target, the notification is dropped, not kept for one set later.
    if (m_target) {
        m_target->PostNotification(m_message, m_wParam, m_lParam);
    }
}

void MessageNotifier::NotifyUrgently() {
    ReaderLock guard(m_lock);
    if (m_target) {
        m_target->PostUrgentNotification(m_message, m_wParam, m_lParam);
    }
}

} // namespace Vuxo
