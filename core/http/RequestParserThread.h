// One connection: reads requests one after another on its socket, hands each to the request handler and
// keeps the connection open only when the response asked for it and nothing of the request is left unread.
// It runs on a thread of its own, or, given a pool (SetPool), on the pool's threads: there it is parked
// between requests and run by whichever thread finds its next request has come (ConnectionPool). Created
// by the web server's accept thread, which owns it and its socket; the socket is closed only when the
// object is destroyed, after it has finished (its thread joined), so another thread may shut it down
// (RequestStop) at any time without racing a close. Its thread's stack is 512 KiB, not the system's 8 MiB.
// A connection that may be handed back (SetHandBack) is when it has waited a moment for its next request:
// the accept thread takes the socket, after it has finished, into its waiting room.
// While a request head the thread reads is incomplete (one sent behind another without waiting for its
// answer), the connection holds a head place among its address's counts, and that request is refused
// when its address has no place left.
#pragma once

#include "core/http/AddressCounts.h"
#include "core/http/ClientWaits.h"
#include "core/http/HttpRequestHandler.h"
#include "core/net/Socket.h"
#include "core/thread/AThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vuxo {

class ConnectionPool;
class HttpRequest;
struct RequestHead;
class TransferStatusAggregator;

class RequestParserThread : public AThread {
public:
    // Longest header block accepted.
    static constexpr size_t kHeaderLimit = 10240;
    // Largest url-encoded form body held in memory; a larger one is answered 413 and the connection closed.
    // All bodies held at once are bounded too (FormBodyBudget).
    static constexpr int64_t kMaxFormBody = 8 * 1024 * 1024;
    // The stack of a thread that runs connections.
    static const size_t kStackSize;
    // How long a kept connection holds its thread waiting for its next request before it moves to the
    // waiting room. A client that asks again at once (a page's resources, a load tester) keeps its thread;
    // one that has paused costs none. Short, because clients that ask once and then hold their connections
    // silent hold a thread each for this long (at 2,000 new connections a second, 1 s made 2,400 threads).
    // A connection run by a pool holds no thread meanwhile, but waits as long before it moves.
    static constexpr int kHandBackAfterMs = 250;

    RequestParserThread();
    ~RequestParserThread() override;

    void SetTimeouts(const ConnectionTimeouts& timeouts) { m_timeouts = timeouts; }
    // Called on the connection thread as its last action.
    void SetFinishedCallback(std::function<void()> callback) { m_onFinished = std::move(callback); }
    // The counts of the connection's address (null: none); call before Init. `holdsHead`: its head place
    // is taken already.
    // `address` is the client's as accepted: requests are served, logged and counted under it, and a
    // connection without one serves none.
    void SetAddressCounts(AddressCounts* counts, uint32_t address, bool holdsHead);
    // Lets the thread end when its kept connection has waited a moment for its next request, leaving the
    // socket open for TakeKeptConnection. Call before Init.
    void SetHandBack(bool handBack) { m_handBack = handBack; }
    // After the thread has been joined: the kept connection it handed back (its socket is then no longer
    // this object's), else kNoHandle; `early` receives the start of its next head, taken already, and
    // `idleSinceMs` since when it has waited for it (negative when it was ended meanwhile).
    Net::Handle TakeKeptConnection(std::string& early, int64_t& idleSinceMs);
    // The start of the first head, taken from the socket already; call before Init.
    void SetEarlyBytes(std::string early) { m_leftover = std::move(early); }

    // Runs the connection on `pool`'s threads instead of a thread of its own; call before Init.
    void SetPool(ConnectionPool* pool) { m_pool = pool; }
    // Takes the connection and starts the thread (or gives it to the pool). False when the thread could not
    // be started; the socket is then still held and closed with the object.
    virtual bool Init(Net::Handle handle, HttpRequestHandler* handler, TransferStatusAggregator* aggregator);

    // True once Run has done all its work (the thread is about to end; joining it does not wait).
    bool IsFinished() const { return m_finished.load(); }

    // Sets the stop event, shuts the socket down and ends throttle pauses, without waiting.
    void RequestStop();
    // From any thread: ends the connection when it has been waiting for a request since `idleCutoffMs`
    // (the aggregator clock's milliseconds) or longer without a byte of one, or when its request head
    // began at `headCutoffMs` or earlier and is still incomplete; true when it did.
    bool EndIfWaitingSince(int64_t idleCutoffMs, int64_t headCutoffMs = INT64_MIN);
    // True once EndIfWaitingSince has ended it.
    bool IsBeingEnded() const {
        return m_ended.load() || m_idleSinceMs.load() == kEndedIdle || m_headSinceMs.load() == kEndedIdle;
    }
    // From any thread: ends the connection whatever it is doing.
    void End();
    // True while a send or body receive of the connection waits on its client.
    bool IsStalled() const { return m_places.IsStalled(); }
    // The client's address (IPv4, network byte order) as the accept thread gave it.
    uint32_t GetAddress() const { return m_places.GetAddress(); }
    // Since when it has been waiting for a request without a byte of one; negative when it is not.
    int64_t GetIdleSinceMs() const { return m_idleSinceMs.load(); }

    // On a pool's thread: runs requests until the connection ends, or until it has answered one and has
    // nothing of the next (then parked in the pool, to run again on whichever thread finds it ready).
    void RunSlice();
    // After the pool gave a parked connection back (Claim): it is handed back, as a thread of its own
    // hands back a connection that has waited for its next request.
    void HandBackParked();

    // Reads and parses one request; false when the connection delivered no byte of one.
    bool ParseRequest(HttpRequest& request);

    int Run() override;

protected:
    void Interrupt() override;

private:
    friend class ConnectionPool;
    static constexpr uint32_t kNoPoolSlot = UINT32_MAX;

    // The connection's last steps, on the thread that ran it.
    void Finish();
    // One request: parse, handle, flush. True when the connection may carry another request.
    bool ServeRequest();
    bool ServeRequestGuarded();
    // Reads until the header block is complete; its length, or -1 when nothing arrived.
    int ReadHeaderBlock(char* buffer, size_t& filled);
    // After a kept response: true when the connection was handed back or ended while it waited for its
    // next request, false when that request's head is here (in m_leftover).
    bool HandBackWhenIdle();
    // Waits for the first bytes of a request (none held); false when none came.
    bool WaitForFirstByte(char* buffer, size_t& filled);
    // A head that did not arrive whole counts against its address until it has (the first request's
    // place is held from acceptance); when the address has no place left, the request is refused and the
    // connection ends.
    void CountIncompleteHead();
    // Answers `code` at once, then throws: the connection ends.
    [[noreturn]] void Refuse(HttpRequest& request, int code, const char* reason, const char* why);
    // Takes a well-formed head's target to its path: an absolute-form target becomes its path, and its
    // host the HOST header. False for a target that is no path (the request is refused).
    static bool TakeTarget(RequestHead& head);
    // The declared body length, -1 without one; refuses a request whose body has no single plain length.
    int64_t CheckBodyFraming(HttpRequest& request, const std::vector<std::string>& repeated);
    void ParsePostBody(HttpRequest& request, const std::string& leftover, int64_t length);
    void KeepFormBody(HttpRequest& request, const std::string& leftover, int64_t length);

    TCPSocket m_socket;
    HttpRequestHandler* m_handler = &NullHttpRequestHandler::GetInstance();
    TransferStatusAggregator* m_aggregator = nullptr;
    ConnectionTimeouts m_timeouts;
    std::function<void()> m_onFinished;
    AddressPlaces m_places;
    // While waiting for a request: since when; else kNotIdle, or kEndedIdle once EndIfWaitingSince ended
    // it. The same for an incomplete head: since when its time counts. The connection thread stores the
    // times; another thread ends a wait only by a compare-and-swap from the time it saw, so each word's
    // own order of changes settles a race, and no order against other memory is needed (the default
    // order, none carrying more).
    static constexpr int64_t kNotIdle = -1;
    static constexpr int64_t kEndedIdle = -2;
    std::atomic<int64_t> m_idleSinceMs{kNotIdle};
    std::atomic<int64_t> m_headSinceMs{kNotIdle};
    std::atomic<bool> m_ended{false}; // by End; the default order
    std::string m_remoteAddress;      // dotted, as accepted
    bool m_handBack = false;
    bool m_handedBack = false; // written by the thread, read after the join
    // Stored by Run as its last step but the callback; the default order. Read to skip waking a thread
    // that has nothing left to wake, and before a join, which orders everything else.
    std::atomic<bool> m_finished{false};
    // Bytes received past the current request; the start of the next one.
    std::string m_leftover;
    // False when the request left bytes of unknown extent on the connection (a body without a length).
    bool m_reusable = true;
    // Run by a pool: its slot there and the slot's current arming (ConnectionPool), and since when it has
    // been parked (negative: it is not). Each is touched only by the thread running the connection, or
    // before it runs; the pool's tickets order one runner after the other.
    ConnectionPool* m_pool = nullptr;
    uint32_t m_poolSlot = kNoPoolSlot;
    uint32_t m_poolArming = 0;
    bool m_poolFresh = false; // dispatched and not yet run
    int64_t m_parkedSinceMs = -1;
};

} // namespace Vuxo
