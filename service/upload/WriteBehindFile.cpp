#include "service/upload/WriteBehindFile.h"

#include "service/upload/TemporaryUploadFile.h"

namespace Vuxo {

WriteBehindFile::WriteBehindFile(TemporaryUploadFile& file, FormBodyBudget& budget,
                                 const std::string& address, WriteBehindPool& pool)
    : m_file(file), m_pool(pool), m_pending(budget, address) {}

WriteBehindFile::~WriteBehindFile() {
    Finish(); // the worker's last touch of this object is its clearing of m_hasPending
}

void WriteBehindFile::Count(bool written, size_t length) {
    m_failed = m_failed || !written;
    m_written += written ? static_cast<int64_t>(length) : 0;
}

bool WriteBehindFile::WriteDirect(const char* data, size_t length) {
    const bool written = m_file.Write(data, length);
    MutexLock lock(m_lock);
    Count(written, length);
    return !m_failed;
}

bool WriteBehindFile::Write(UploadBuffer& buffer, size_t length, bool now) {
    {
        MutexLock lock(m_lock);
        m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return !m_hasPending; });
        if (m_failed) {
            return false;
        }
        if (!now) {
            buffer.Swap(m_pending);
            m_pendingLength = length;
            m_hasPending = true;
        } else {
            m_pending.Free(); // the owner is about to wait or finish: no spare is kept meanwhile
        }
    }
    if (now) {
        return WriteDirect(buffer.Data(), length);
    }
    if (m_pool.Submit(*this)) {
        return true;
    }
    // No worker to be had: written here, and the owner gets its buffer back.
    MutexLock lock(m_lock);
    buffer.Swap(m_pending);
    m_hasPending = false;
    lock.Unlock();
    return WriteDirect(buffer.Data(), length);
}

bool WriteBehindFile::Finish() {
    MutexLock lock(m_lock);
    m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return !m_hasPending; });
    return !m_failed;
}

int64_t WriteBehindFile::GetWritten() const {
    MutexLock lock(m_lock);
    return m_written;
}

void WriteBehindFile::RunWrite() {
    // The slot is this worker's until m_hasPending is cleared below (see the header).
    const bool written = m_file.Write(m_pending.Data(), m_pendingLength);
    MutexLock lock(m_lock);
    Count(written, m_pendingLength);
    m_hasPending = false;
    m_changed.notify_all();
}

} // namespace Vuxo
