// The few threads that write uploads' buffers to their files behind the receive (WriteBehindFile), so
// that a thousand uploads do not make a thousand writer threads: a job waits in the queue until a worker
// is free. Workers start as jobs come, up to the pool's size, and run until the pool goes. Shared() is
// the program's pool (made on first use, its workers stopped and joined at exit); tests build their own.
// m_lock guards the queue and the workers; a job runs outside it.
#pragma once

#include "core/platform/sync/Mutex.h"
#include "core/thread/AThread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Vuxo {

class WriteBehindJob {
public:
    // Writes what was handed over; run by one worker at a time. The job may be destroyed by its owner as
    // soon as it has said it is done (under its own lock), so nothing touches it after Run returns.
    virtual void RunWrite() = 0;

protected:
    ~WriteBehindJob() = default;
};

class WriteBehindPool {
public:
    // Writes to the disk wait on the disk, not the processor: a few are enough to keep it busy.
    static constexpr int kDefaultWorkers = 4;

    explicit WriteBehindPool(int workers = kDefaultWorkers);
    // Stops the workers once the queue is empty and joins them.
    ~WriteBehindPool();
    WriteBehindPool(const WriteBehindPool&) = delete;
    WriteBehindPool& operator=(const WriteBehindPool&) = delete;

    static WriteBehindPool& Shared();

    // Queues the job. False (nothing queued) when there is no worker and none can be started: the caller
    // then writes itself.
    bool Submit(WriteBehindJob& job);
    // Workers started so far.
    size_t GetWorkerCount() const;

private:
    class Worker;

    // The next job; null once the pool stops and the queue is empty.
    WriteBehindJob* Take();

    const size_t m_maxWorkers;
    mutable Mutex m_lock;
    std::condition_variable m_wake;
    std::deque<WriteBehindJob*> m_queue GUARDED_BY(m_lock);
    std::vector<std::unique_ptr<Worker>> m_workers GUARDED_BY(m_lock);
    size_t m_idle GUARDED_BY(m_lock) = 0;
    bool m_stopping GUARDED_BY(m_lock) = false;
};

} // namespace Vuxo
