// The HTTP listener: one listening socket and one accept thread, which keeps every connection that waits on
// its client (for its first request, or idle between requests) in its waiting room without a thread, and
// gives a connection (RequestParserThread) to its pool of threads once a request head has arrived whole.
// There requests run with blocking calls, one connection on a thread at a time; between requests a kept
// connection is parked in the pool, to run again on whichever thread finds its next request has come, and
// after a moment without one the accept thread takes it back into the waiting room (ConnectionPool). The
// service sets its limits on requests in its handler. Here clients are held back only in what they alone
// decide (ConnectionLimits): how long heads, bodies and idle connections take, how many connections the
// server holds at all, and which of them give way to a newcomer when it is full.
// Start, ChangePort, Stop and the setters are called by the owner (the server object, on the GUI thread),
// never concurrently with each other. The accept thread owns the listener, the waiting room and the list
// of connections it gave the pool while it runs; the owner touches them only after stopping it. Handler and
// aggregator are read by the accept thread for each new connection (atomics); connections keep the pair
// they were accepted with. The counts per address are shared with the connection threads (AddressCounts,
// its own mutex).
#pragma once

#include "core/http/AddressCounts.h"
#include "core/http/ConnectionPool.h"
#include "core/http/HttpRequestHandler.h"
#include "core/http/RequestParserThread.h"
#include "core/http/WaitingRoom.h"
#include "core/net/Socket.h"
#include "core/platform/net/EventSet.h"
#include "core/platform/net/WakeupSignal.h"
#include "core/thread/AThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Vuxo {

class TransferStatusAggregator;

struct ConnectionLimits {
    // Connections of one address reading a request head that came behind another request on the same
    // connection and is not yet whole; one more such request is refused (heads that arrive on their own
    // wait in the waiting room, which bounds them by connectionsMost).
    int pendingPerAddress = 64;
    // Requests of one address stalled on their client at once (see ClientWaits) before the address's new
    // requests are answered 503 (those running go on); and on the whole server, past which the one that
    // has moved nothing for longest, of the address that holds the most, is ended for a newly stalled one.
    int stalledPerAddress = 64;
    int stalledMost = 1024;
    // Connections at most, waiting or served. At the bound a newcomer makes room from the address that
    // holds the most connections (when that is not its own and holds more than its own): that address's
    // oldest connection without a request or with an incomplete head goes first (answered 503), then its
    // oldest idle one, then one whose request is stalled on its client; when all its requests run at
    // their clients' pace, the address holding the most of those with a connection waiting for a
    // request gives one up instead. When none can go the newcomer is answered 503 and closed.
    int connectionsMost = 4000;
    // From this many open connections on the server is crowded: a connection that has waited
    // crowdedIdleMs for a request without receiving a byte of one is ended, and so is one whose request
    // head has taken crowdedHeadMs.
    int crowdedConnections = 512;
    int crowdedIdleMs = 5000;
    int crowdedHeadMs = 10000;
};

class WebServer : public AThread {
public:
    WebServer();
    ~WebServer() override;

    // Used by connections accepted afterwards; null restores the do-nothing default.
    void SetHandler(HttpRequestHandler* handler);
    void SetAggregator(TransferStatusAggregator* aggregator);
    // Time-outs of the connections; call before Start.
    void SetTimeouts(const ConnectionTimeouts& timeouts) { m_timeouts = timeouts; }
    void SetLimits(const ConnectionLimits& limits);

    // Listens on the port (0: a free port of the system's choice) and starts accepting. A running server is
    // stopped first. False when the port is outside 0-65535 or cannot be listened on (port then -1).
    bool Start(int port);
    // The port listened on, -1 when not listening.
    int GetPort() const { return m_port.load(); }
    // Moves to another port: true when already there or not listening; false (old port kept) when the new
    // one cannot be listened on. Connections in progress go on.
    bool ChangePort(int port);
    // Stops accepting, ends every connection (a transfer in progress is cut off) and waits for every thread.
    void Stop();

protected:
    int Run() override;
    void Interrupt() override;
    // Makes the thread object for a new connection.
    virtual std::unique_ptr<RequestParserThread> CreateConnectionThread();

private:
    // Takes what the listener has waiting, a bounded number at a time.
    void AcceptConnections();
    // Takes one connection; false when none was waiting or accepting failed.
    bool AcceptConnection();
    // Serves the guests of the waiting room that have become readable and whose heads are whole.
    void LookAtGuests(const std::vector<Net::Handle>& ready);
    // Ends the guests that waited too long, now and then.
    void SweepRoom(int64_t now);
    int SweepMs() const;
    // False when the server holds as many connections as it may and none could be ended for one of
    // `peer`.
    bool MakeRoom(uint32_t peer);
    // The address, other than `peer`, that holds the most connections, and more than `peer`; 0 if none.
    // `waitingOnly`: among the addresses with a connection in the waiting room.
    uint32_t MostHoldingAddress(uint32_t peer, bool waitingOnly) const;
    // Ends an idle or stalled connection thread of `address`; false when it has none.
    bool EndThreadOf(uint32_t address);
    int CountOf(uint32_t address) const;
    size_t ConnectionCount() const { return m_room.Size() + m_threads.size(); }
    // `early`: the start of its head, taken from the socket already.
    void StartNewThread(std::unique_ptr<TCPSocket> socket, uint32_t peer, std::string early = std::string());
    // Joins the threads that finished; a kept connection one handed back goes to the waiting room.
    void CleanupDeadThreads();
    // Takes back from the pool the kept connections that have waited a moment for their next request.
    void HandBackParked(int64_t now);
    bool IsCrowded() const;
    void EndIdleConnectionsWhenCrowded();
    void StopAcceptThread();
    bool StartAcceptThread();
    // Publishes the listener's port and starts accepting on it; on failure the listener is closed.
    bool BeginAccepting();

    AddressCounts m_counts; // outlives the threads, which give their places back when destroyed
    ConnectionPool m_pool;  // runs the connections; outlives them, which give their slots back
    std::vector<std::unique_ptr<RequestParserThread>> m_threads;
    // The default order; what matters is its release and acquire: the accept thread that loads a
    // pointer sees the object it points to as it was when the owner stored it.
    std::atomic<HttpRequestHandler*> m_handler;
    std::atomic<TransferStatusAggregator*> m_aggregator;
    TCPServerSocket m_listener;
    std::atomic<int> m_port{-1}; // a value on its own, read by any thread; the default order
    ConnectionTimeouts m_timeouts;
    ConnectionLimits m_limits;
    int64_t m_lastIdleSweepMs = 0;
    int64_t m_lastRoomSweepMs = 0;
    int64_t m_lastParkedSweepMs = 0;
    Net::EventSet m_events; // the listener, the wakeup and the waiting room's guests
    WaitingRoom m_room{m_events};
    std::unordered_map<uint32_t, int> m_threadsByAddress; // connection threads of each address holding any
    // Wakes the accept thread: to stop, or because a connection thread finished.
    Net::WakeupSignal m_wakeup;
};

} // namespace Vuxo
