/*
 * The flag and the attached connection change only under the one mutex, so a Cancel either cuts
 * the attached connection or is seen by the next Scope as too late.
 */
#include "service/maker/RunningCheckCancel.h"

#include "core/http_client/HttpConnection.h"

namespace Vuxo {

void RunningCheckCancel::Cancel() {
    const MutexLock lock(m_mutex);
    m_cancelled = true;
    // Cancelled while holding the lock, so the Scope destructor cannot detach it mid-call.
    if (m_connection != nullptr) {
        m_connection->Cancel();
    }
}

RunningCheckCancel::Scope::Scope(RunningCheckCancel* cancel, BareHttpConnection& connection)
    : m_cancel(cancel) {
    if (m_cancel == nullptr) {
        return;
    }
    const MutexLock lock(m_cancel->m_mutex);
    m_tooLate = m_cancel->m_cancelled;
    if (!m_tooLate) {
        m_cancel->m_connection = &connection;
    }
}

RunningCheckCancel::Scope::~Scope() {
    if (m_cancel != nullptr) {
        const MutexLock lock(m_cancel->m_mutex);
        m_cancel->m_connection = nullptr;
    }
}

} // namespace Vuxo
