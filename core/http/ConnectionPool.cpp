#include "core/http/ConnectionPool.h"

#include "core/http/RequestParserThread.h"
#include "core/log/Trace.h"
#include "core/platform/memory/AllocatorThresholds.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vuxo {

namespace {

// As many threads as run requests that keep them busy; a thread that found nothing to run for kIdleEndMs
// ends while another waits, or when the pool holds no connection.
const int kBusyThreads = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
constexpr int kIdleEndMs = 2000;
// A thread that has run one connection this long waits on its client or its disk, most likely; another
// takes its place for the connections that become ready.
constexpr int64_t kLongRunMs = 20;
constexpr std::chrono::milliseconds kWaitRetryPause{10};
// As many threads as make a flood: when they are down to an eighth, what they freed goes back to the
// system, at most once in kReturnPauseMs.
constexpr int kFloodThreads = 256;
constexpr int64_t kReturnPauseMs = 10000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class ConnectionPool::Worker : public AThread {
public:
    explicit Worker(ConnectionPool& pool) : m_pool(pool) {
        SetStackSize(RequestParserThread::kStackSize);
        SetBatchScheduling(true); // as a connection's own thread would (RequestParserThread)
    }
    ~Worker() override { Stop(); }
    int Run() override {
        t_worker = this;
        m_pool.Work(*this);
        m_pool.Ended(*this);
        return 0;
    }
    ConnectionPool& Pool() { return m_pool; }

    // The thread's own, when it is one of a pool's; else null.
    static thread_local Worker* t_worker;
    // Since when it runs a connection (steady milliseconds), negative while it does not; and whether it
    // waits on that connection's client now (ClientWait). Read by Tick; the default order.
    std::atomic<int64_t> runningSinceMs{-1};
    std::atomic<bool> waitingOnClient{false};

private:
    ConnectionPool& m_pool;
};

thread_local ConnectionPool::Worker* ConnectionPool::Worker::t_worker = nullptr;

ConnectionPool::ClientWait::ClientWait() : m_worker(Worker::t_worker) {
    if (m_worker == nullptr) {
        return;
    }
    m_worker->waitingOnClient.store(true);
    m_worker->Pool().StartWorkerIfNoneWaits(); // the next connection to become ready must not wait for it
}

ConnectionPool::ClientWait::~ClientWait() {
    if (m_worker != nullptr) {
        m_worker->waitingOnClient.store(false);
    }
}

bool ConnectionPool::ClientWait::Matters() {
    return Worker::t_worker != nullptr && Worker::t_worker->Pool().m_waiting.load() == 0;
}

ConnectionPool::ConnectionPool() {
    if (!m_events.IsValid() || !m_wakeup.IsValid() || !m_events.Add(m_wakeup.GetHandle(), false)) {
        Trace(LOG_ERROR, "Exception: %s", "cannot wait for connections");
    }
}

ConnectionPool::~ConnectionPool() {
    Stop();
}

ConnectionPool::Slot& ConnectionPool::At(uint32_t slot) const {
    return m_chunks[slot / kSlotsPerChunk].load()[slot % kSlotsPerChunk];
}

bool ConnectionPool::Dispatch(RequestParserThread& connection) {
    {
        MutexLock guard(m_lock);
        if (m_free.empty()) {
            const size_t chunk = m_slotCount / kSlotsPerChunk;
            if (chunk >= kChunks) {
                return false;
            }
            m_owned.push_back(std::make_unique<Slot[]>(kSlotsPerChunk));
            m_chunks[chunk].store(m_owned.back().get());
            for (uint32_t i = kSlotsPerChunk; i > 0; --i) {
                m_free.push_back(m_slotCount + i - 1);
            }
            m_slotCount += kSlotsPerChunk;
        }
        connection.m_poolSlot = m_free.back();
        m_free.pop_back();
    }
    m_connections.fetch_add(1); // before a thread is looked for: see Work
    Slot& slot = At(connection.m_poolSlot);
    slot.owner = &connection;
    const uint32_t arming = NextArming(static_cast<uint32_t>(slot.ticket.load() >> kStateBits));
    connection.m_poolArming = arming;
    connection.m_poolFresh = true;
    m_fresh.fetch_add(1);
    // Parked before it is watched: no report carries this arming yet, and only this thread claims.
    slot.ticket.store(Ticket(arming, kParked));
    if (!m_events.WatchOnce(connection.m_socket.GetHandle(), Token(connection.m_poolSlot, arming))) {
        slot.ticket.store(Ticket(arming, kRunning));
        return false; // the slot goes back with the connection
    }
    // Connections that come together each find a thread, as many as processors at once; a thread that
    // waits on its client starts another (ClientWait).
    if (m_waiting.load() < std::min(m_fresh.load(), kBusyThreads)) {
        MutexLock guard(m_lock);
        while (m_waiting.load() < std::min(m_fresh.load(), kBusyThreads) && StartWorker()) {
        }
    }
    return true;
}

ConnectionPool::Parking ConnectionPool::Park(RequestParserThread& connection) {
    const uint32_t arming = NextArming(connection.m_poolArming);
    connection.m_poolArming = arming;
    const Net::Handle handle = connection.m_socket.GetHandle();
    const uint64_t token = Token(connection.m_poolSlot, arming);
    Slot& slot = At(connection.m_poolSlot);
    // Being armed, it is neither claimed nor run by another thread: a report that comes meanwhile only
    // marks it, and this thread runs it on. Nothing of the connection is touched from here, since it is
    // another thread's as soon as it is parked.
    slot.ticket.store(Ticket(arming, kArming));
    if (!m_events.Rearm(handle, token)) {
        slot.ticket.store(Ticket(arming, kRunning));
        return Parking::kFailed;
    }
    uint64_t expected = Ticket(arming, kArming);
    if (slot.ticket.compare_exchange_strong(expected, Ticket(arming, kParked))) {
        return Parking::kParked;
    }
    slot.ticket.store(Ticket(arming, kRunning)); // its report came while it was being armed
    return Parking::kReported;
}

void ConnectionPool::Forget(RequestParserThread& connection) {
    m_events.Remove(connection.m_socket.GetHandle());
}

bool ConnectionPool::Claim(RequestParserThread& connection) {
    if (connection.m_poolSlot == RequestParserThread::kNoPoolSlot) {
        return false;
    }
    Slot& slot = At(connection.m_poolSlot);
    uint64_t ticket = slot.ticket.load();
    if ((ticket & kStateMask) != kParked ||
        !slot.ticket.compare_exchange_strong(ticket, ticket - kParked + kRunning)) {
        return false;
    }
    return true;
}

void ConnectionPool::Release(RequestParserThread& connection) {
    if (connection.m_poolSlot == RequestParserThread::kNoPoolSlot) {
        return;
    }
    Slot& slot = At(connection.m_poolSlot);
    // A later arming number: a report still on its way for this connection is dropped.
    slot.ticket.store(Ticket(NextArming(static_cast<uint32_t>(slot.ticket.load() >> kStateBits)), kFree));
    slot.owner = nullptr;
    if (connection.m_poolFresh) {
        m_fresh.fetch_sub(1); // never run
    }
    MutexLock guard(m_lock);
    m_free.push_back(connection.m_poolSlot);
    connection.m_poolSlot = RequestParserThread::kNoPoolSlot;
    m_connections.fetch_sub(1);
}

void ConnectionPool::Work(Worker& self) {
    std::vector<uint64_t> ready;
    bool counted = true; // started as a waiting thread (StartWorker)
    while (!m_stopping.load() && !self.GetStopEvent().IsSet()) {
        if (!counted) {
            m_waiting.fetch_add(1);
        }
        counted = false;
        const int count = m_events.WaitTokens(ready, 1, kIdleEndMs);
        m_waiting.fetch_sub(1);
        if (count < 0) {
            self.GetStopEvent().WaitFor(kWaitRetryPause);
            continue;
        }
        // Having counted itself out of the waiting first, a thread that sees no connection cannot miss
        // one dispatched meanwhile: Dispatch counts it in before it looks for a waiting thread.
        if (count == 0 && (m_waiting.load() > 0 || m_connections.load() == 0)) {
            return; // joined by the next thread started, or by Stop
        }
        if (count > 0 && ready[0] != static_cast<uint64_t>(m_wakeup.GetHandle())) {
            Run(self, ready[0]);
        }
    }
    if (counted) {
        m_waiting.fetch_sub(1);
    }
}

void ConnectionPool::Run(Worker& self, uint64_t token) {
    const auto index = static_cast<uint32_t>(token);
    const auto arming = static_cast<uint32_t>(token >> 32);
    Slot& slot = At(index);
    uint64_t ticket = slot.ticket.load();
    for (;;) {
        const uint64_t state = ticket & kStateMask;
        if ((ticket >> kStateBits) != arming || (state != kParked && state != kArming)) {
            return; // late, or taken back meanwhile
        }
        // One being armed is left to the thread arming it, told that its report came.
        const State next = state == kParked ? kRunning : kArmedAndReported;
        if (slot.ticket.compare_exchange_weak(ticket, Ticket(arming, next))) {
            if (next != kRunning) {
                return;
            }
            break;
        }
    }
    self.runningSinceMs.store(NowMs());
    if (slot.owner->m_poolFresh) {
        slot.owner->m_poolFresh = false;
        m_fresh.fetch_sub(1);
    }
    slot.owner->RunSlice();
    self.runningSinceMs.store(-1);
}

void ConnectionPool::StartWorkerIfNoneWaits() {
    if (m_waiting.load() > 0) {
        return;
    }
    MutexLock guard(m_lock);
    if (m_waiting.load() == 0) { // threads that begin to wait at once start one between them
        StartWorker();
    }
}

void ConnectionPool::Tick() {
    const int64_t longSince = NowMs() - kLongRunMs;
    MutexLock guard(m_lock);
    int held = 0;
    for (const auto& worker : m_workers) {
        const int64_t since = worker->runningSinceMs.load();
        held += worker->waitingOnClient.load() || (since >= 0 && since <= longSince) ? 1 : 0;
    }
    // Threads held (by a client, mostly started for as they began to wait, or by a disk or a throttle)
    // are replaced; those that run requests to the end go up by one a tick to as many as there are
    // processors (more would only take turns).
    m_busyThreads = std::min(kBusyThreads, m_busyThreads + 1);
    for (int missing = held + m_busyThreads - m_alive.load(); missing > 0; --missing) {
        StartWorker();
    }
}

void ConnectionPool::Ended(Worker& self) {
    const int alive = m_alive.fetch_sub(1) - 1;
    const int64_t now = NowMs();
    bool giveBack = false;
    {
        MutexLock guard(m_lock);
        // The others that ended are joined now, so that their stacks go back to the system when a flood
        // ends; this one is, by the next to end or to start, or by Stop.
        std::erase_if(m_workers, [&](const std::unique_ptr<Worker>& worker) {
            return worker.get() != &self && !worker->IsRunning();
        });
        m_endedUncollected = true;
        // The allocator would keep much of what a flood's threads freed, and give it back only piece by
        // piece as it happens to be trimmed.
        giveBack = m_aliveMost >= kFloodThreads && alive <= m_aliveMost / 8 &&
                   now - m_lastReturnMs >= kReturnPauseMs;
        if (giveBack) {
            m_aliveMost = alive;
            m_lastReturnMs = now;
        }
    }
    if (giveBack) {
        ReturnFreeMemory(); // a walk over every arena: not under the lock the other threads take
    }
}

int ConnectionPool::BusyThreads() {
    return kBusyThreads;
}

bool ConnectionPool::IsBusy() const {
    return m_waiting.load() == 0 && m_alive.load() > 0;
}

bool ConnectionPool::StartWorker() {
    if (m_stopping.load()) {
        return false;
    }
    // Threads that ended when idle are collected here: joining returns at once.
    if (m_endedUncollected) {
        m_endedUncollected = false;
        std::erase_if(m_workers, [](const std::unique_ptr<Worker>& worker) { return !worker->IsRunning(); });
    }
    m_aliveMost = std::max(m_aliveMost, m_alive.load() + 1);
    auto worker = std::make_unique<Worker>(*this);
    // Counted before it runs, as alive and as waiting: it counts itself out of each when it stops.
    m_alive.fetch_add(1);
    m_waiting.fetch_add(1);
    if (!worker->Start()) {
        m_alive.fetch_sub(1);
        m_waiting.fetch_sub(1);
        Trace(LOG_ERROR, "Exception: %s", "cannot start a connection thread");
        return false;
    }
    m_workers.push_back(std::move(worker));
    return true;
}

void ConnectionPool::Stop() {
    m_stopping.store(true);
    m_wakeup.Signal(); // left set: every waiting thread sees it
    std::vector<std::unique_ptr<Worker>> workers;
    {
        MutexLock guard(m_lock);
        workers.swap(m_workers);
    }
    workers.clear(); // each joined
    m_wakeup.Clear();
    m_stopping.store(false);
}

} // namespace Vuxo
