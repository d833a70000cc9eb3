// The threads that run the web server's connections, and the set its kept connections wait in between
// requests. A connection (RequestParserThread) is run by whichever of these threads finds its next request
// has come: thousands of kept connections that keep asking share about as many threads as there are
// processors, each request taking a ready connection from the set instead of waking a thread of its own.
// A request still runs with blocking calls, on the thread that took it. A thread about to wait on its
// client (ClientWait) first starts another if none is left waiting for connections, and one that has run
// a connection for long is replaced on the next Tick, so that slow clients keep no other connection
// waiting; a thread that finds nothing to run for a while ends while another waits, the last one when the
// pool holds no connection.
// Each connection is parked in a slot whose ticket says which arming of it is current and whether it is
// parked, being armed or running; a report carries the slot and the arming, and only the thread whose
// compare-and-swap takes the current arming from parked to running touches the connection, so a report
// that comes late, or for a connection taken back meanwhile, is dropped without looking at an object that
// may be gone. A report that comes while its connection is being armed marks it, and the arming thread
// runs it on: whatever a thread did to a connection it parks happens before the next thread takes it
// (the ticket's compare-and-swap), the arming call included. Slots are never freed while the pool lives
// (their tickets move on instead).
// Owned by the web server: Dispatch, Claim and Tick are called by its accept thread, Park by the thread
// running the connection, Forget by the one finishing it, Release by the connection's destructor. m_lock
// guards the free slots, the growth of the slot table and the list of threads; it is taken once a connection,
// not once a request.
#pragma once

#include "core/platform/net/EventSet.h"
#include "core/platform/net/WakeupSignal.h"
#include "core/platform/sync/Mutex.h"
#include "core/thread/AThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vuxo {

class RequestParserThread;

class ConnectionPool {
    class Worker;

public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Takes a connection to be run once its socket has something to read (at once when it has already);
    // threads are started so that connections dispatched together each find one waiting, up to as many
    // as there are processors. False when the socket cannot be watched (the caller ends
    // the connection).
    bool Dispatch(RequestParserThread& connection);
    // From the thread that ran it: the connection waits for its next request. kParked: from then on
    // another thread may run it, and the caller touches it no more; kReported: what it waits for came
    // while it was parked, and the caller runs it on; kFailed: its socket cannot be watched (it ends).
    enum class Parking { kParked, kReported, kFailed };
    Parking Park(RequestParserThread& connection);
    // From the thread that finishes it (its last runner, or the owner after a claim), before it says it
    // has finished: its socket is no longer watched.
    void Forget(RequestParserThread& connection);
    // Takes a parked connection back for its owner: true when it was parked, and then no thread will run
    // it any more; its socket is watched until it finishes (Forget).
    bool Claim(RequestParserThread& connection);
    // From the connection's destructor: its slot may serve another.
    void Release(RequestParserThread& connection);
    // Ends every thread, waiting for each; connections still parked are not run again. The owner asks
    // the running connections to stop first.
    void Stop();
    // Every kTickMs while busy: counts the threads held long by one connection (waiting on its client or
    // its disk, most likely) and starts others in their place.
    static constexpr int kTickMs = 5;
    void Tick();
    // True while no thread waits for a connection to run.
    bool IsBusy() const;
    // Threads kept at most for requests that run to the end rather than wait on their clients: as many as
    // there are processors (4 at least); a pool has one more waiting for connections.
    static int BusyThreads();

    // Marks the calling thread, when it runs a connection for a pool, as waiting on that connection's
    // client for as long as it lives, starting another thread first if none waits for connections: a
    // client that keeps this one waiting keeps no other connection waiting. Nothing on other threads.
    class ClientWait {
    public:
        ClientWait();
        ~ClientWait();
        ClientWait(const ClientWait&) = delete;
        ClientWait& operator=(const ClientWait&) = delete;
        // True when a wait of the calling thread would leave its pool with no thread waiting for
        // connections: worth a look, before a call that may wait, whether it will.
        static bool Matters();

    private:
        Worker* m_worker;
    };

private:
    enum State : uint64_t { kFree = 0, kArming = 1, kParked = 2, kRunning = 3, kArmedAndReported = 4 };
    static constexpr int kStateBits = 3;
    static constexpr uint64_t kStateMask = (1u << kStateBits) - 1;
    struct Slot {
        // The default order: the store that parks (being armed) is a release, and the compare-and-swap that
        // takes the arming an acquire, so a thread that takes it sees the connection as the last one left
        // it; a claim or a release moves it on the same way.
        std::atomic<uint64_t> ticket{0};
        RequestParserThread* owner = nullptr; // written before its first arming
    };
    static constexpr uint32_t kSlotsPerChunk = 1024;
    static constexpr size_t kChunks = 256;

    static uint64_t Ticket(uint32_t arming, State state) { return (uint64_t{arming} << kStateBits) | state; }
    // Never 0: a token of arming 0 could be the wake-up's.
    static uint32_t NextArming(uint32_t arming) { return arming + 1 == 0 ? 1 : arming + 1; }
    static uint64_t Token(uint32_t slot, uint32_t arming) { return (uint64_t{arming} << 32) | slot; }
    Slot& At(uint32_t slot) const;
    void Work(Worker& self);
    void Run(Worker& self, uint64_t token);
    // False when none could be started.
    bool StartWorker() REQUIRES(m_lock);
    // A thread's last step.
    void Ended(Worker& self);
    void StartWorkerIfNoneWaits();

    Net::EventSet m_events;
    Net::WakeupSignal m_wakeup; // set when the threads are to end, and left set
    // Counts and flags read by every thread; the default order. m_waiting and m_connections carry
    // correctness in it: a thread counts itself out of the waiting before it looks whether the pool holds
    // a connection, Dispatch counts a connection in before it looks whether a thread waits, so one of the
    // two always sees the other (seq_cst).
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_waiting{0};     // threads waiting for a connection to run
    std::atomic<int> m_alive{0};       // threads started and not yet ended
    std::atomic<int> m_connections{0}; // dispatched and not yet released
    std::atomic<int> m_fresh{0};       // dispatched and not yet run
    mutable Mutex m_lock;
    // Stored once each, under m_lock, before any slot in it is handed out; read without it by the threads
    // that take a report (the default order: the store is a release that the taking thread's load pairs
    // with, the slot's number having come through the lock or the set).
    std::array<std::atomic<Slot*>, kChunks> m_chunks{};
    std::vector<std::unique_ptr<Slot[]>> m_owned GUARDED_BY(m_lock);
    std::vector<uint32_t> m_free GUARDED_BY(m_lock);
    uint32_t m_slotCount GUARDED_BY(m_lock) = 0;
    std::vector<std::unique_ptr<Worker>> m_workers GUARDED_BY(m_lock);
    int m_busyThreads GUARDED_BY(m_lock) = 1; // threads kept for requests that run to the end (Tick)
    int m_aliveMost GUARDED_BY(m_lock) = 0;   // the most threads since memory was last given back
    bool m_endedUncollected GUARDED_BY(m_lock) = false; // a thread ended and is not yet joined
    int64_t m_lastReturnMs GUARDED_BY(m_lock) = 0;
};

} // namespace Vuxo
