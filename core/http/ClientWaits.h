// A request's sends and body receives, bounded against a client that does not keep up its side: one that
// does not read what is sent, or sends its body slowly or not at all. The socket's own time-outs are short
// (stallMs); a send or receive that has made no progress by then counts among its address's stalled
// connections (AddressCounts) while it waits on. That count never ends it (it bounds the address's new
// requests); only a server full of stalled requests may end it to make room, when its address holds the
// most. A client that moves nothing for ioMs is ended: for a send, moving is its client acknowledging
// bytes (what left the send queue), not the socket turning writable, which takes a third of the buffer
// freed; for a body, any byte arriving. However slowly a body arrives, it is not ended while bytes come:
// a connection costs no memory beyond its budgeted buffers, and a full server takes room from the address
// that holds the most.
// What the socket holds unsent is bounded (kUnsentBytes), so that a connection whose client does not read
// pins little of the system's memory; one ended because its client does not read is reset, so that what
// it did not take does not stay in the system's memory either. Owned by one request, used by its
// connection thread only, except EndForRoom.
#pragma once

#include "core/http/AddressCounts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vuxo {

class Clock;
class TCPSocket;

struct ConnectionTimeouts {
    // A send or receive without progress for this long ends the connection; a connection waits no longer
    // for its next request either (a crowded server waits less, see ConnectionLimits).
    int ioMs = 60000;
    // The whole header block of a request from its first byte, however slowly it drips in; also the
    // longest wait for that first byte.
    int headerMs = 60000;
    // A send or body receive that has waited this long without progress is waiting on its client. Long
    // enough that a client that reads or sends at all makes some progress in it (a busy client is not a
    // slow one), short because a client that does not is noticed only then.
    int stallMs = 50;
    // A request stalled on its client may be ended to make room for another among a full server's stalled
    // requests only once its client has moved nothing for this long: a slow reader or sender still moves.
    int quietForRoomMs = 10000;
};

class ClientWaits : private StalledWait {
public:
    // What a served connection may hold that it has not sent yet: a client that takes nothing (its window
    // closed) pins about this much of the system's memory, and a fast one is not slowed, since what is
    // in flight is not counted.
    static constexpr int kUnsentBytes = 128 * 1024;

    // `places` may be null: nothing is counted. Bounds what the socket holds unsent.
    ClientWaits(TCPSocket& socket, const ConnectionTimeouts& timeouts, AddressPlaces* places, Clock& clock);
    ClientWaits(const ClientWaits&) = delete;
    ClientWaits& operator=(const ClientWaits&) = delete;

    // Sends at least one byte of `data`; the count sent. Throws socket_exception when the connection
    // fails or the client does not read.
    size_t Send(const void* data, size_t length);
    // Sends at least one byte of the file from `offset` (advanced); 0 at the file's end.
    size_t SendFile(int fileDescriptor, int64_t& offset, size_t count);
    // Receives at least one body byte; with `whole`, goes on waiting for all `capacity` bytes while they
    // keep coming. Throws socket_exception when the connection fails or the body is too slow.
    size_t Receive(void* buffer, size_t capacity, bool whole);

private:
    class Stalled;

    int64_t QuietSinceMs() const override { return m_quietSinceMs.load(); }
    void EndForRoom() override;

    // Waits, counted as stalled, until the socket takes more bytes; throws when the client acknowledged
    // nothing for ioMs (the connection reset) or the wait was ended to make room.
    void WaitToSend();
    // Counted as stalled: true when the socket became writable, false once ioMs passed without progress.
    bool WaitWritableWhileMoving();
    // Waits, counted as stalled since `quietSinceMs`, for body bytes; false when `limitMs` passed.
    bool WaitToReceive(int64_t quietSinceMs, int64_t limitMs);
    // Bytes the client has acknowledged of what this request sent (less what an earlier request left
    // unacknowledged); INT64_MIN when unknown.
    int64_t Acknowledged() const;
    [[noreturn]] void ThrowEndedForRoom(bool reset);

    TCPSocket& m_socket;
    const ConnectionTimeouts m_timeouts;
    AddressPlaces* m_places;
    Clock& m_clock;
    int64_t m_handed = 0; // bytes handed to the socket by this request
    // Written by the connection thread, read by another that looks for a wait to end under the counts'
    // mutex; each is a value on its own (the default order, the mutex orders the rest).
    std::atomic<int64_t> m_quietSinceMs{0};
    std::atomic<bool> m_endedForRoom{false};
};

} // namespace Vuxo
