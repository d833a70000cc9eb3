#include "core/http/ClientWaits.h"

#include "core/http/ConnectionPool.h"

#include "core/net/Socket.h"
#include "core/net/SocketError.h"
#include "core/transfer/Clock.h"

#include <algorithm>
#include <cstdint>

namespace Vuxo {

namespace {

// How often a send that waits looks at what its client acknowledged: often enough that the time of the
// last progress is known to within a second, rarely enough to cost nothing for thousands of waits.
int64_t ProgressCheckMs(int ioMs) {
    return std::clamp<int64_t>(ioMs / 8, 1, 1000);
}

int ClampToInt(int64_t ms) {
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

// Runs `call` on the socket, counted as a wait on the client when it is likely to be one (`ready`: the
// socket can go on at once) and that matters to the thread's pool: the look costs a call.
template <typename Ready, typename Call> long CallOnClient(Ready&& ready, Call&& call) {
    if (ConnectionPool::ClientWait::Matters() && !ready()) {
        const ConnectionPool::ClientWait wait;
        return call();
    }
    return call();
}

} // namespace

// Counts the request as stalled on its client for as long as it waits.
class ClientWaits::Stalled {
public:
    explicit Stalled(ClientWaits& waits) : m_places(waits.m_places) {
        if (m_places != nullptr) {
            m_places->TakeStalled(waits, waits.m_clock.NowMs() - waits.m_timeouts.quietForRoomMs);
        }
    }
    ~Stalled() {
        if (m_places != nullptr) {
            m_places->Give(AddressState::Stalled);
        }
    }
    Stalled(const Stalled&) = delete;
    Stalled& operator=(const Stalled&) = delete;

private:
    AddressPlaces* m_places;
};

ClientWaits::ClientWaits(TCPSocket& socket, const ConnectionTimeouts& timeouts, AddressPlaces* places,
                         Clock& clock)
    : m_socket(socket), m_timeouts(timeouts), m_places(places), m_clock(clock) {
    m_socket.LimitUnsentBytes(kUnsentBytes);
}

size_t ClientWaits::Send(const void* data, size_t length) {
    for (;;) {
        const long sent = CallOnClient([&] { return m_socket.WaitWritable(0); },
                                       [&] { return m_socket.SendWithin(data, length); });
        if (sent != TCPSocket::kTimedOut) {
            m_handed += sent;
            return static_cast<size_t>(sent);
        }
        WaitToSend();
    }
}

size_t ClientWaits::SendFile(int fileDescriptor, int64_t& offset, size_t count) {
    for (;;) {
        const long sent =
            CallOnClient([&] { return m_socket.WaitWritable(0); },
                         [&] { return m_socket.SendFileWithin(fileDescriptor, offset, count); });
        if (sent != TCPSocket::kTimedOut) {
            m_handed += sent;
            return static_cast<size_t>(sent);
        }
        WaitToSend();
    }
}

void ClientWaits::WaitToSend() {
    const bool writable = WaitWritableWhileMoving();
    // No longer counted: whether it was ended to make room is settled.
    if (m_endedForRoom.load()) {
        ThrowEndedForRoom(true);
    }
    if (!writable) {
        m_socket.Abort();
        throw socket_exception::FromCode(Net::kErrTimedOut);
    }
}

bool ClientWaits::WaitWritableWhileMoving() {
    const int64_t checkMs = ProgressCheckMs(m_timeouts.ioMs);
    int64_t now = m_clock.NowMs();
    int64_t acknowledged = Acknowledged();
    m_quietSinceMs.store(now); // before it is counted: a full server compares it with the others'
    Stalled stalled(*this);
    const ConnectionPool::ClientWait wait;
    while (!m_endedForRoom.load()) {
        const int64_t left = m_quietSinceMs.load() + m_timeouts.ioMs - now;
        if (left <= 0) {
            return false;
        }
        if (m_socket.WaitWritable(ClampToInt(std::min(left, checkMs)))) {
            return true;
        }
        now = m_clock.NowMs();
        // Bytes that left the queue were taken by the client at or before now: it has been quiet at
        // most since then.
        const int64_t nowAcknowledged = Acknowledged();
        if (nowAcknowledged != acknowledged) {
            acknowledged = nowAcknowledged;
            m_quietSinceMs.store(now);
        }
    }
    return true;
}

int64_t ClientWaits::Acknowledged() const {
    const long unacknowledged = m_socket.UnacknowledgedBytes();
    return unacknowledged < 0 ? INT64_MIN : m_handed - unacknowledged;
}

void ClientWaits::EndForRoom() {
    m_endedForRoom.store(true);
    m_socket.Shutdown(); // wakes the wait; the connection's own thread resets it
}

void ClientWaits::ThrowEndedForRoom(bool reset) {
    if (reset) {
        m_socket.Abort(); // what the client did not take is dropped here, not kept by the system
    }
    throw socket_exception("Too many stalled connections");
}

size_t ClientWaits::Receive(void* buffer, size_t capacity, bool whole) {
    // Short waits in the receive itself, so that a client that sends nothing is noticed.
    const int stallMs = std::max(m_timeouts.stallMs, 1); // 0 would be no time-out at all
    m_socket.SetTimeouts(stallMs, stallMs);
    int64_t silentMs = 0;
    for (;;) {
        int64_t start = m_clock.NowMs();
        const long received = CallOnClient([&] { return m_socket.WaitReadable(0); },
                                           [&] { return m_socket.ReceiveWithin(buffer, capacity, whole); });
        if (received > 0) {
            return static_cast<size_t>(received);
        }
        silentMs += m_clock.NowMs() - start;
        start = m_clock.NowMs();
        const bool ready = WaitToReceive(start - silentMs, m_timeouts.ioMs - silentMs);
        silentMs += m_clock.NowMs() - start;
        if (!ready && silentMs >= m_timeouts.ioMs) {
            throw socket_exception::FromCode(Net::kErrTimedOut);
        }
    }
}

bool ClientWaits::WaitToReceive(int64_t quietSinceMs, int64_t limitMs) {
    bool ready = false;
    {
        m_quietSinceMs.store(quietSinceMs);
        Stalled stalled(*this);
        const ConnectionPool::ClientWait wait;
        ready = !m_endedForRoom.load() && m_socket.WaitReadable(ClampToInt(std::max<int64_t>(limitMs, 1)));
    }
    if (m_endedForRoom.load()) {
        ThrowEndedForRoom(false);
    }
    return ready;
}

} // namespace Vuxo
