#include "core/http/WebServer.h"

#include "core/http/Refusal.h"
#include "core/log/Trace.h"
#include "core/transfer/Clock.h"
#include "core/transfer/TransferStatusAggregator.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string_view>

namespace Vuxo {

namespace {

constexpr std::chrono::milliseconds kAcceptRetryPause{10};
// Connections taken from the listener before the loop looks at anything else.
constexpr int kAcceptBatch = 64;
// Events taken from one wait.
constexpr int kEventBatch = 256;

// Connections past the bound while the threads ended to make room for them finish.
constexpr size_t kEndingSlack = 64;

// Answers a connection that is not taken, and closes it. Never waits.
void RefuseConnection(TCPSocket& socket) {
    WriteRefusal(socket, Refusal::ServerBusy);
    socket.Close();
}

// How often a crowded server looks for connections that waited too long.
int CrowdedSweepMs(const ConnectionLimits& limits) {
    return std::max(std::min(limits.crowdedIdleMs, limits.crowdedHeadMs) / 4, 10);
}

// How long a connection waits for the first byte of a request: a receive's time-out, and no longer than
// a head may take (0: no receive time-out).
int IdleLimitMs(const ConnectionTimeouts& timeouts) {
    return timeouts.ioMs > 0 ? std::min(timeouts.ioMs, timeouts.headerMs) : timeouts.headerMs;
}

// Listens on `port`; false for a port outside 0 to 65535. Non-blocking: a connection that vanishes between
// poll and accept must not block the accept thread.
bool ListenOn(TCPServerSocket& socket, int port) {
    if (port < 0 || port > 65535 || !socket.Listen(static_cast<uint16_t>(port))) {
        Trace(LOG_DEBUG, "server.Listen(%d) failed", port);
        return false;
    }
    socket.SetNonBlocking(true);
    return true;
}

} // namespace

WebServer::WebServer()
    : m_handler(&NullHttpRequestHandler::GetInstance()),
      m_aggregator(&NullTransferStatusAggregator::GetInstance()) {
    SocketStartup();
    SetLimits(m_limits);
}

void WebServer::SetLimits(const ConnectionLimits& limits) {
    m_limits = limits;
    m_counts.SetCaps(limits.pendingPerAddress, limits.stalledPerAddress, limits.stalledMost);
}

WebServer::~WebServer() {
    Stop();
}

void WebServer::SetHandler(HttpRequestHandler* handler) {
    m_handler.store(handler != nullptr ? handler : &NullHttpRequestHandler::GetInstance());
}

void WebServer::SetAggregator(TransferStatusAggregator* aggregator) {
    m_aggregator.store(aggregator != nullptr ? aggregator : &NullTransferStatusAggregator::GetInstance());
}

bool WebServer::Start(int port) {
    if (m_port.load() != -1 || IsRunning()) {
        Stop();
    }
    if (!ListenOn(m_listener, port)) {
        m_port.store(-1);
        return false;
    }
    return BeginAccepting();
}

bool WebServer::BeginAccepting() {
    m_port.store(m_listener.GetLocalPort());
    if (!StartAcceptThread()) {
        m_listener.Close();
        m_port.store(-1);
        return false;
    }
    return true;
}

bool WebServer::StartAcceptThread() {
    m_wakeup.Clear();
    return AThread::Start();
}

void WebServer::StopAcceptThread() {
    if (IsRunning()) {
        Trace(LOG_DEBUG, "Stop() : killing WebServer thread");
    }
    AThread::Stop(); // sets the stop event, wakes the poll through Interrupt, joins
}

bool WebServer::ChangePort(int port) {
    if (port < 0 || port > 65535) {
        return false;
    }
    int current = m_port.load();
    if (current == -1 || current == port) {
        return true;
    }
    TCPServerSocket fresh;
    if (!ListenOn(fresh, port)) {
        return false;
    }
    // The accept thread owns the listener: swap it only while the thread is stopped.
    StopAcceptThread();
    m_listener.Close(); // also closes connections still waiting in the old backlog
    m_listener.Attach(fresh.Detach());
    return BeginAccepting();
}

void WebServer::Stop() {
    StopAcceptThread();
    CleanupDeadThreads();
    // Wake every connection first, then wait for each, so they end together rather than one by one.
    for (auto& thread : m_threads) {
        thread->RequestStop();
    }
    m_pool.Stop();
    m_threads.clear(); // sockets close here, once no thread runs them
    m_threadsByAddress.clear();
    m_room.Clear(); // closed unanswered, like the connections still in the listener's backlog
    m_port.store(-1);
    m_listener.Close();
}

void WebServer::Interrupt() {
    m_wakeup.Signal();
}

int WebServer::Run() {
    const Net::Handle listener = m_listener.GetHandle();
    const Net::Handle wakeup = m_wakeup.GetHandle();
    if (!m_events.IsValid() || !m_events.Add(listener, false) || !m_events.Add(wakeup, false)) {
        Trace(LOG_ERROR, "Exception: %s", "cannot wait for connections");
        m_events.Remove(listener);
        return 1;
    }
    std::vector<Net::Handle> ready;
    std::vector<Net::Handle> guests;
    while (!GetStopEvent().IsSet()) {
        const int count = m_events.Wait(ready, kEventBatch, SweepMs());
        if (count < 0) {
            GetStopEvent().WaitFor(kAcceptRetryPause);
            continue;
        }
        bool listen = false;
        bool woken = count == 0;
        guests.clear();
        for (Net::Handle handle : ready) {
            listen |= handle == listener;
            woken |= handle == wakeup;
            if (handle != listener && handle != wakeup) {
                guests.push_back(handle);
            }
        }
        if (woken) {
            m_wakeup.Clear(); // a stop (checked above) or a finished connection (reaped here)
            CleanupDeadThreads();
        }
        // Guests whose heads have come leave first: a newcomer at the bound would take one for waiting.
        LookAtGuests(guests);
        if (listen) {
            AcceptConnections();
        }
        const int64_t now = m_aggregator.load()->GetClock().NowMs();
        if (m_pool.IsBusy()) {
            m_pool.Tick();
        }
        HandBackParked(now);
        SweepRoom(now);
        EndIdleConnectionsWhenCrowded();
    }
    m_events.Remove(listener);
    m_events.Remove(wakeup);
    return 0;
}

int WebServer::SweepMs() const {
    const bool crowded = IsCrowded();
    // Parked connections move to the room a moment after their last answer.
    int ms = m_threads.empty() ? INT_MAX : RequestParserThread::kHandBackAfterMs / 2;
    if (crowded) {
        ms = std::min(ms, CrowdedSweepMs(m_limits));
    }
    if (m_pool.IsBusy()) {
        ms = std::min(ms, ConnectionPool::kTickMs);
    }
    if (m_room.Size() != 0) {
        const int shortest = crowded ? std::min(m_limits.crowdedIdleMs, m_limits.crowdedHeadMs)
                                     : std::min(IdleLimitMs(m_timeouts), m_timeouts.headerMs);
        ms = std::min(ms, std::clamp(shortest / 8, 10, 1000));
    }
    return ms == INT_MAX ? -1 : ms;
}

void WebServer::HandBackParked(int64_t now) {
    if (now - m_lastParkedSweepMs < RequestParserThread::kHandBackAfterMs / 2) {
        return;
    }
    m_lastParkedSweepMs = now;
    bool any = false;
    for (auto& thread : m_threads) {
        const int64_t since = thread->GetIdleSinceMs();
        if (since >= 0 && now - since >= RequestParserThread::kHandBackAfterMs && m_pool.Claim(*thread)) {
            thread->HandBackParked();
            any = true;
        }
    }
    if (any) {
        CleanupDeadThreads();
    }
}

void WebServer::SweepRoom(int64_t now) {
    if (m_room.Size() == 0 || now - m_lastRoomSweepMs < SweepMs()) {
        return;
    }
    m_lastRoomSweepMs = now;
    // A guest waits for a request as long as a connection thread would: its idle time as long as a
    // receive, its head from its first byte; a crowded server waits less.
    WaitingRoom::Limits limits{IdleLimitMs(m_timeouts), m_timeouts.headerMs};
    if (IsCrowded()) {
        limits.idleMs = std::min<int64_t>(limits.idleMs, m_limits.crowdedIdleMs);
        limits.headMs = std::min<int64_t>(limits.headMs, m_limits.crowdedHeadMs);
    }
    const int ended = m_room.EndOverdue(now, limits);
    if (ended > 0) {
        Trace(LOG_DEBUG, "%d waiting connections ended: no request in time", ended);
    }
}

void WebServer::AcceptConnections() {
    for (int i = 0; i < kAcceptBatch && !GetStopEvent().IsSet(); ++i) {
        if (!AcceptConnection()) {
            return;
        }
    }
}

bool WebServer::AcceptConnection() {
    auto child = std::make_unique<TCPSocket>();
    uint32_t peer = 0;
    if (!m_listener.Accept(*child, &peer)) {
        if (Net::LastError() == Net::kErrWouldBlock) {
            return false; // nothing more waiting, or the connection went away before it was taken
        }
        Trace(LOG_DEBUG, "server.Accept(child) failed: Server socket seems to be closed.");
        GetStopEvent().WaitFor(kAcceptRetryPause); // e.g. out of descriptors: do not spin
        return false;
    }
    if (peer == 0) {
        return true; // an address accept could not give: nothing is served under none
    }
    if (!MakeRoom(peer)) {
        Trace(LOG_DEBUG, "connection refused: as many connections as the server may hold");
        RefuseConnection(*child);
        return true;
    }
    switch (PeekHead(*child)) {
    case HeadState::Whole:
        StartNewThread(std::move(child), peer); // at once: its request is here
        break;
    case HeadState::Gone:
        break;
    default:
        m_room.Admit(std::move(child), peer, false, m_aggregator.load()->GetClock().NowMs());
    }
    return true;
}

void WebServer::LookAtGuests(const std::vector<Net::Handle>& ready) {
    const int64_t now = m_aggregator.load()->GetClock().NowMs();
    WaitingRoom::Leaving leaving;
    for (Net::Handle handle : ready) {
        if (m_room.Look(handle, now, leaving)) {
            StartNewThread(std::move(leaving.socket), leaving.peer, std::move(leaving.early));
        }
    }
}

bool WebServer::MakeRoom(uint32_t peer) {
    const size_t most = static_cast<size_t>(std::max(m_limits.connectionsMost, 0));
    if (ConnectionCount() < most) {
        return true;
    }
    CleanupDeadThreads();
    if (ConnectionCount() >= most + kEndingSlack) {
        return false; // the ones ended for others have not finished yet
    }
    // Those ended already make room as they finish.
    const size_t ending = static_cast<size_t>(std::count_if(
        m_threads.begin(), m_threads.end(), [](const auto& thread) { return thread->IsBeingEnded(); }));
    if (ConnectionCount() - ending < most) {
        return true;
    }
    // An address does not push out its own: one that holds the server full is refused, cheaply, rather
    // than its every new connection costing an old one.
    const uint32_t crowding = MostHoldingAddress(peer, false);
    if (crowding != 0 && (m_room.EndOldestOf(crowding) || EndThreadOf(crowding))) {
        return true;
    }
    // Its every request runs at its client's pace: the next address that holds more than the newcomer's
    // and has a connection waiting gives way instead, if it holds at least half as many as that one (a
    // user's few kept connections are not taken for the addresses of a flood).
    const uint32_t waiting = MostHoldingAddress(peer, true);
    return waiting != 0 && 2 * CountOf(waiting) >= CountOf(crowding) && m_room.EndOldestOf(waiting);
}

int WebServer::CountOf(uint32_t address) const {
    auto it = m_threadsByAddress.find(address);
    return m_room.CountOf(address) + (it == m_threadsByAddress.end() ? 0 : it->second);
}

uint32_t WebServer::MostHoldingAddress(uint32_t peer, bool waitingOnly) const {
    uint32_t most = 0;
    int mostCount = CountOf(peer);
    const auto consider = [&](uint32_t address) {
        const int count = CountOf(address);
        if (address != peer && count > mostCount) {
            most = address;
            mostCount = count;
        }
    };
    for (const auto& entry : m_room.Counts()) {
        consider(entry.first);
    }
    if (!waitingOnly) {
        for (const auto& entry : m_threadsByAddress) {
            consider(entry.first);
        }
    }
    return most;
}

bool WebServer::EndThreadOf(uint32_t address) {
    // A head still arriving first, then the connection idle longest, then one stalled on its client; a
    // request that runs at its client's normal pace is never ended.
    RequestParserThread* idlest = nullptr;
    RequestParserThread* stalled = nullptr;
    int64_t idleSince = INT64_MAX;
    for (const auto& thread : m_threads) {
        if (thread->GetAddress() != address || thread->IsBeingEnded()) {
            continue;
        }
        if (thread->EndIfWaitingSince(INT64_MIN, INT64_MAX)) {
            return true;
        }
        const int64_t since = thread->GetIdleSinceMs();
        if (since >= 0 && since < idleSince) {
            idleSince = since;
            idlest = thread.get();
        }
        if (stalled == nullptr && thread->IsStalled()) {
            stalled = thread.get();
        }
    }
    if (idlest != nullptr && idlest->EndIfWaitingSince(idleSince)) {
        return true;
    }
    if (stalled != nullptr) {
        stalled->End();
        return true;
    }
    return false;
}

std::unique_ptr<RequestParserThread> WebServer::CreateConnectionThread() {
    return std::make_unique<RequestParserThread>();
}

void WebServer::StartNewThread(std::unique_ptr<TCPSocket> socket, uint32_t peer, std::string early) {
    std::unique_ptr<RequestParserThread> thread;
    try {
        thread = CreateConnectionThread();
    } catch (const std::exception&) {
        Trace(LOG_ERROR, "Exception: %s", "cannot make a connection thread");
        return; // the socket closes
    }
    Trace(LOG_DEBUG, "StartNewThread()");
    thread->SetTimeouts(m_timeouts);
    thread->SetFinishedCallback([this] { m_wakeup.Signal(); });
    thread->SetAddressCounts(&m_counts, peer, false);
    thread->SetHandBack(true);
    thread->SetPool(&m_pool);
    thread->SetEarlyBytes(std::move(early));
    if (!thread->Init(socket->Detach(), m_handler.load(), m_aggregator.load())) {
        // No thread: the socket closes with the object; accepting goes on.
        Trace(LOG_ERROR, "Exception: %s", "cannot start a connection thread");
        return;
    }
    m_threads.push_back(std::move(thread));
    ++m_threadsByAddress[peer];
}

void WebServer::CleanupDeadThreads() {
    // One pass, not an erase per thread: at the bound of connections this runs for every new one.
    const int64_t now = m_aggregator.load()->GetClock().NowMs();
    std::erase_if(m_threads, [&](const std::unique_ptr<RequestParserThread>& thread) {
        if (!thread->IsFinished()) {
            return false; // running, or parked in the pool
        }
        const uint32_t peer = thread->GetAddress();
        auto count = m_threadsByAddress.find(peer);
        if (count != m_threadsByAddress.end() && --count->second <= 0) {
            m_threadsByAddress.erase(count);
        }
        std::string early;
        int64_t idleSince = 0;
        const Net::Handle kept = thread->TakeKeptConnection(early, idleSince);
        if (kept != Net::kNoHandle) {
            auto socket = std::make_unique<TCPSocket>();
            socket->Attach(kept);
            m_room.Admit(std::move(socket), peer, true, idleSince >= 0 ? idleSince : now, std::move(early));
        }
        return true;
    });
}

bool WebServer::IsCrowded() const {
    return static_cast<int64_t>(ConnectionCount()) >= m_limits.crowdedConnections;
}

void WebServer::EndIdleConnectionsWhenCrowded() {
    if (!IsCrowded()) {
        return;
    }
    const int64_t now = m_aggregator.load()->GetClock().NowMs();
    if (now - m_lastIdleSweepMs < CrowdedSweepMs(m_limits)) {
        return;
    }
    m_lastIdleSweepMs = now;
    int ended = 0;
    for (auto& thread : m_threads) {
        ended +=
            thread->EndIfWaitingSince(now - m_limits.crowdedIdleMs, now - m_limits.crowdedHeadMs) ? 1 : 0;
    }
    if (ended > 0) {
        Trace(LOG_DEBUG, "crowded: %d waiting connections ended", ended);
    }
}

} // namespace Vuxo
