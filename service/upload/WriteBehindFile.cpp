#include "service/upload/WriteBehindFile.h"

#include "service/upload/TemporaryUploadFile.h"

#include <utility>

namespace Vuxo {

WriteBehindFile::WriteBehindFile(TemporaryUploadFile& file) : m_file(file) {}

WriteBehindFile::~WriteBehindFile() {
    Stop(); // Run() finishes the write in flight before it looks at the stop
}

void WriteBehindFile::Count(bool written, size_t length) {
    m_failed = m_failed || !written;
    m_written += written ? static_cast<int64_t>(length) : 0;
}

bool WriteBehindFile::WriteDirect(const std::vector<char>& buffer, size_t length) {
    const bool written = m_file.Write(buffer.data(), length);
    MutexLock lock(m_lock);
    Count(written, length);
    return !m_failed;
}

bool WriteBehindFile::Write(std::vector<char>& buffer, size_t length, bool last) {
    if (!m_started && (last || !(m_started = Start()))) {
        return WriteDirect(buffer, length); // one buffer, or no thread to be had: written here
    }
    MutexLock lock(m_lock);
    m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return !m_hasPending; });
    if (m_failed) {
        return false;
    }
    std::swap(m_pending, buffer);
    m_pendingLength = length;
    m_hasPending = true;
    m_changed.notify_all();
    return true;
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

int WriteBehindFile::Run() {
    MutexLock lock(m_lock);
    for (;;) {
        m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return m_hasPending || m_stopping; });
        if (!m_hasPending) {
            return 0;
        }
        // The slot is this thread's until m_hasPending is cleared below (see the header).
        lock.Unlock();
        const bool written = m_file.Write(m_pending.data(), m_pendingLength);
        lock.Lock();
        Count(written, m_pendingLength);
        m_hasPending = false;
        m_changed.notify_all();
    }
}

void WriteBehindFile::Interrupt() {
    MutexLock lock(m_lock);
    m_stopping = true;
    m_changed.notify_all();
}

} // namespace Vuxo
