/*
 * Runs the writes of WriteBehindJob objects on a few threads that take work from one queue. Submit
 * queues a job and starts a new Worker only when no worker is idle and the cap has not been
 * reached. Each Worker loops on Take, which counts it as idle while it waits on m_wake. The
 * destructor sets m_stopping and joins the workers; Take returns null only once the pool is
 * stopping and the queue is empty, so jobs already queued still run.
 */
#include "service/upload/WriteBehindPool.h"

#include <algorithm>

namespace Vuxo {

class WriteBehindPool::Worker : public AThread {
public:
    explicit Worker(WriteBehindPool& pool) : m_pool(pool) {}
    ~Worker() override { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    int Run() override {
        while (WriteBehindJob* job = m_pool.Take()) {
            job->RunWrite();
        }
        return 0;
    }

private:
    WriteBehindPool& m_pool;
};

// A count below one is raised to one: 0 or -3 both give a pool of one worker.
WriteBehindPool::WriteBehindPool(int workers) : m_maxWorkers(static_cast<size_t>(std::max(workers, 1))) {}

WriteBehindPool::~WriteBehindPool() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        MutexLock lock(m_lock);
        m_stopping = true;
        m_wake.notify_all();
        // The workers are moved out under the lock and joined after it is released. Each worker
        // needs m_lock in Take to leave, so joining while holding the lock would block for ever.
        workers.swap(m_workers);
    }
    workers.clear(); // each joins its thread, which leaves once the queue is empty
}

WriteBehindPool& WriteBehindPool::Shared() {
    static WriteBehindPool pool;
    return pool;
}

bool WriteBehindPool::Submit(WriteBehindJob& job) {
    MutexLock lock(m_lock);
    if (m_stopping) {
        return false;
    }
    // With two workers started and both busy, m_idle is 0, so a third job starts a third worker if
    // the cap allows it; otherwise the job waits in the queue.
    if (m_idle == 0 && m_workers.size() < m_maxWorkers) {
        auto worker = std::make_unique<Worker>(*this);
        if (worker->Start()) {
            m_workers.push_back(std::move(worker));
        } else if (m_workers.empty()) {
            return false;
        }
    }
    m_queue.push_back(&job);
    m_wake.notify_one();
    return true;
}

WriteBehindJob* WriteBehindPool::Take() {
    MutexLock lock(m_lock);
    ++m_idle;
    m_wake.wait(lock.Native(), [this]() REQUIRES(m_lock) { return !m_queue.empty() || m_stopping; });
    --m_idle;
    // Woken by m_stopping with nothing left to take: the null result ends the worker's Run loop.
    if (m_queue.empty()) {
        return nullptr;
    }
    WriteBehindJob* job = m_queue.front();
    m_queue.pop_front();
    return job;
}

size_t WriteBehindPool::GetWorkerCount() const {
    MutexLock lock(m_lock);
    return m_workers.size();
}

} // namespace Vuxo
