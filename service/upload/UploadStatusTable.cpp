/*
 * Tracks the progress of each upload under its key, in one map behind a mutex, and routes the
 * upload's calls to the program's table through the free functions at the end. Start, Progress and
 * Finish each read the clock before taking the lock, get or make the entry through Touch, and
 * stamp lastUpdate with that time. Find hands out a copy, so readers never keep a reference once
 * the lock is released. Entries are removed only by PurgeStale and by the purge at the start of
 * each Start.
 */
#include "service/upload/UploadStatusTable.h"

#include "core/transfer/Clock.h"

namespace Vuxo {

bool IsUploadStatusStale(const UploadStatusEntry& entry, int64_t nowMs) {
    // The comparison is strict: with lastUpdate 1000 and the 60000 ms limit, the entry is still
    // kept at 61000 and is stale at 61001.
    return nowMs - entry.lastUpdate > kUploadStatusStaleMs;
}

int64_t UploadStatusWaitMs(const UploadStatusEntry& entry) {
    return entry.state == UploadStatusEntry::kRunning ? 3000 : 0;
}

UploadStatusTable::UploadStatusTable(Clock& clock) : m_clock(clock) {}

UploadStatusTable& UploadStatusTable::GetInstance() {
    // Never destroyed: a connection thread may still report while the program exits.
    static UploadStatusTable* table = new UploadStatusTable(SteadyClock::Instance());
    return *table;
}

int64_t UploadStatusTable::NowMs() const {
    return m_clock.NowMs();
}

UploadStatusEntry& UploadStatusTable::Touch(const std::string& key, int64_t now) {
    // try_emplace leaves an existing entry as it is, so only a new key gets its start time. A
    // Progress or Finish for a key that was never started makes an entry in the default kRunning
    // state with an empty file name.
    auto [entry, made] = m_entries.try_emplace(key);
    if (made) {
        entry->second.startTick = now;
        entry->second.lastUpdate = now;
    }
    return entry->second;
}

void UploadStatusTable::Start(const std::string& key, const std::string& fileName, int64_t total) {
    const int64_t now = NowMs();
    MutexLock lock(m_lock);
    // The purge runs before Touch, so a key that went stale and then starts again gets a new entry
    // with startTick now instead of the old one.
    PurgeStaleLocked(now);
    UploadStatusEntry& entry = Touch(key, now);
    entry.fileName = fileName;
    // Reset so that a key started a second time does not keep the byte count of its earlier run.
    entry.received = 0;
    entry.total = total;
    entry.lastUpdate = now;
    entry.state = UploadStatusEntry::kRunning;
}

void UploadStatusTable::Progress(const std::string& key, int64_t received) {
    const int64_t now = NowMs();
    MutexLock lock(m_lock);
    UploadStatusEntry& entry = Touch(key, now);
    entry.received = received;
    entry.lastUpdate = now;
}

void UploadStatusTable::Finish(const std::string& key, bool success) {
    const int64_t now = NowMs();
    MutexLock lock(m_lock);
    UploadStatusEntry& entry = Touch(key, now);
    // The entry stays after Finish, so the progress page can still read the outcome until the
    // entry goes stale.
    entry.state = success ? UploadStatusEntry::kFinished : UploadStatusEntry::kFailed;
    entry.lastUpdate = now;
}

void UploadStatusTable::PurgeStale() {
    const int64_t now = NowMs();
    MutexLock lock(m_lock);
    PurgeStaleLocked(now);
}

void UploadStatusTable::PurgeStaleLocked(int64_t now) {
    // std::erase_if on a std::map needs C++20; the lambda looks only at each entry's lastUpdate.
    std::erase_if(m_entries, [now](const auto& item) { return IsUploadStatusStale(item.second, now); });
}

bool UploadStatusTable::Find(const std::string& key, UploadStatusEntry& entry) const {
    MutexLock lock(m_lock);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return false;
    }
    // The copy is made while the lock is held, so the caller never sees a half-written update.
    entry = found->second;
    return true;
}

size_t UploadStatusTable::GetCount() const {
    MutexLock lock(m_lock);
    return m_entries.size();
}

void UploadStatusStart(const std::string& key, const std::string& fileName, int64_t total) {
    UploadStatusTable::GetInstance().Start(key, fileName, total);
}

void UploadStatusProgress(const std::string& key, int64_t received) {
    UploadStatusTable::GetInstance().Progress(key, received);
}

void UploadStatusFinish(const std::string& key, bool success) {
    UploadStatusTable::GetInstance().Finish(key, success);
}

void PurgeStaleUploadStatus() {
    UploadStatusTable::GetInstance().PurgeStale();
}

} // namespace Vuxo
