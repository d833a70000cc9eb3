// The connections that wait on their clients without a thread: from acceptance until a request head has
// arrived whole, and again between requests on a kept connection. Each costs a descriptor and its entry
// here; the bytes of a head stay in the socket until the head is whole (they are looked at, not taken),
// so no buffer is held for them, but for the start of a kept connection's next head that its thread had
// taken already (at most a head's size). A connection whose head is whole leaves the room for a connection
// thread. Owned and used by the web server's accept thread only (no lock).
#pragma once

#include "core/net/Socket.h"
#include "core/platform/net/EventSet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vuxo {

// How much of a request head a connection has received, looked at without taking it (after `early`, the
// bytes of it taken already): Whole also when as much has come as a head may hold (the reader refuses it).
enum class HeadState { Nothing, Partial, Whole, Gone };
HeadState PeekHead(const TCPSocket& socket, std::string_view early = {});

class WaitingRoom {
public:
    // A connection leaving the room for a thread.
    struct Leaving {
        std::unique_ptr<TCPSocket> socket;
        uint32_t peer = 0;
        std::string early; // the start of its head, taken from the socket already
    };
    // How long guests may wait: `idleMs` without a byte of a request, `headMs` from the first byte of a
    // head that is not yet whole.
    struct Limits {
        int64_t idleMs = 0;
        int64_t headMs = 0;
    };

    explicit WaitingRoom(Net::EventSet& events) : m_events(events) {}
    ~WaitingRoom() { Clear(); }
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    // Takes the connection in; `served`: a request has been answered on it; `sinceMs`: since when it has
    // waited for a request (the oldest gives way first); `early`: the start of its next head, taken
    // already. False (the socket closed) when it cannot be watched.
    bool Admit(std::unique_ptr<TCPSocket> socket, uint32_t peer, bool served, int64_t sinceMs,
               std::string early = std::string());
    bool Holds(Net::Handle handle) const { return m_guests.contains(handle); }
    // Looks at a guest reported readable: true with `leaving` filled when its head is whole (or as long as
    // a head may be; the thread refuses it); a guest whose client has gone is closed.
    bool Look(Net::Handle handle, int64_t nowMs, Leaving& leaving);
    // Closes, unanswered, the guests that waited past `limits`; how many.
    int EndOverdue(int64_t nowMs, const Limits& limits);
    // Makes room for a newcomer: ends the oldest guest of `peer` that has no request or an incomplete
    // head (answered 503), else its oldest idle kept connection. False when it holds none.
    bool EndOldestOf(uint32_t peer);
    size_t Size() const { return m_guests.size(); }
    int CountOf(uint32_t peer) const;
    const std::unordered_map<uint32_t, int>& Counts() const { return m_counts; }
    void Clear();

private:
    // Where a guest ranks when room is made: the first to go first.
    enum Rank { kNoRequest = 0, kIdle = 1 };
    struct Guest {
        std::unique_ptr<TCPSocket> socket;
        uint32_t peer = 0;
        int64_t sinceMs = 0;      // in the room since
        int64_t headSinceMs = -1; // the first byte of an incomplete head came then
        Rank rank = kNoRequest;
        uint64_t order = 0;
        std::string early;
    };
    // One address's guests by rank, each by how long it has waited (then in arrival order).
    using Age = std::pair<int64_t, uint64_t>;
    struct AddressGuests {
        std::map<Age, Net::Handle> byRank[2];
    };

    void Remove(Net::Handle handle);
    void SetRank(Guest& guest, Rank rank);

    Net::EventSet& m_events;
    std::unordered_map<Net::Handle, Guest> m_guests;
    std::unordered_map<uint32_t, AddressGuests> m_byAddress;
    std::unordered_map<uint32_t, int> m_counts; // guests of each address that holds any
    uint64_t m_nextOrder = 0;
};

} // namespace Vuxo
