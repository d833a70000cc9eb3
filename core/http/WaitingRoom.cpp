/*
 * Keeps connections that wait for a request without a thread, watched in the shared event set.
 * Each guest is indexed three ways: by handle, by address and rank ordered by age, and by a
 * per-address count. Admit fills all three and Remove empties all three, so each way out (Look,
 * EndOverdue, EndOldestOf) first drops the handle from the event set. PeekHead judges readiness
 * from socket bytes looked at but not taken, after any early bytes already taken.
 */
#include "core/http/WaitingRoom.h"

#include "core/http/HeaderParsing.h"
#include "core/http/Refusal.h"
#include "core/http/RequestParserThread.h"

#include <algorithm>

namespace Vuxo {

HeadState PeekHead(const TCPSocket& socket, std::string_view early) {
    char head[RequestParserThread::kHeaderLimit];
    // Early bytes go first. When they already fill the buffer, no peek is made and the head counts
    // as Whole.
    const size_t kept = std::min(early.size(), sizeof head);
    std::copy_n(early.data(), kept, head);
    // The peek fills only what the early bytes left. With kHeaderLimit 10240 and 300 early bytes,
    // that is up to 9940 bytes.
    const long got = kept < sizeof head ? Net::Peek(socket.GetHandle(), head + kept, sizeof head - kept) : 0;
    if (got > 0 || kept == sizeof head) {
        const size_t size = kept + static_cast<size_t>(std::max(got, 0L));
        // A full buffer without a header end is still Whole, so the connection thread's reader can
        // refuse it as too long.
        return size == sizeof head || FindHeaderEnd(head, size, size) >= 0 ? HeadState::Whole
                                                                           : HeadState::Partial;
    }
    // A peek of 0 (the client closed) or any other error falls through to Gone. Would-block means
    // nothing new has come, and it is Partial only if early bytes exist.
    if (got < 0 && Net::LastError() == Net::kErrWouldBlock) {
        return kept > 0 ? HeadState::Partial : HeadState::Nothing;
    }
    return HeadState::Gone;
}

bool WaitingRoom::Admit(std::unique_ptr<TCPSocket> socket, uint32_t peer, bool served, int64_t sinceMs,
                        std::string early) {
    const Net::Handle handle = socket->GetHandle();
    if (!m_events.Add(handle, true)) {
        return false; // closed with the socket
    }
    Guest& guest = m_guests[handle];
    // Early bytes mean a head has begun: its time counts from sinceMs and it ranks kNoRequest.
    // Only a served connection with nothing begun ranks kIdle, the last to give way.
    const bool begun = !early.empty();
    guest = Guest{std::move(socket),
                  peer,
                  sinceMs,
                  begun ? sinceMs : -1,
                  served && !begun ? kIdle : kNoRequest,
                  m_nextOrder++,
                  std::move(early)};
    // Age pairs sinceMs with arrival order, so guests admitted in the same millisecond keep
    // distinct keys.
    m_byAddress[peer].byRank[guest.rank].emplace(Age{guest.sinceMs, guest.order}, handle);
    ++m_counts[peer];
    return true;
}

bool WaitingRoom::Look(Net::Handle handle, int64_t nowMs, Leaving& leaving) {
    auto it = m_guests.find(handle);
    if (it == m_guests.end()) {
        return false;
    }
    Guest& guest = it->second;
    switch (PeekHead(*guest.socket, guest.early)) {
    case HeadState::Nothing:
        return false;
    case HeadState::Partial:
        if (guest.headSinceMs < 0) {
            guest.headSinceMs = nowMs; // its time counts from its first byte
            SetRank(guest, kNoRequest);
        }
        return false;
    case HeadState::Whole:
        m_events.Remove(handle);
        // The socket moves into `leaving` before Remove, so erasing the guest leaves it open for
        // its thread.
        leaving = {std::move(guest.socket), guest.peer, std::move(guest.early)};
        Remove(handle);
        return true;
    case HeadState::Gone:
        break;
    }
    m_events.Remove(handle);
    Remove(handle); // closed by its client: nothing to answer
    return false;
}

int WaitingRoom::EndOverdue(int64_t nowMs, const Limits& limits) {
    // Handles are collected first because Remove erases from m_guests, which the loop walks.
    std::vector<Net::Handle> overdue;
    for (const auto& [handle, guest] : m_guests) {
        // A head begun at 1000 with headMs 2000 is late at 3000, whatever its idle limit.
        const bool late = guest.headSinceMs >= 0 ? nowMs - guest.headSinceMs >= limits.headMs
                                                 : nowMs - guest.sinceMs >= limits.idleMs;
        if (late) {
            overdue.push_back(handle);
        }
    }
    for (Net::Handle handle : overdue) {
        m_events.Remove(handle);
        Remove(handle);
    }
    return static_cast<int>(overdue.size());
}

bool WaitingRoom::EndOldestOf(uint32_t peer) {
    auto it = m_byAddress.find(peer);
    if (it == m_byAddress.end()) {
        return false;
    }
    // Rank 0 (kNoRequest) is tried before kIdle. Within a rank, the smallest Age, the oldest,
    // goes.
    for (auto& ranked : it->second.byRank) {
        if (ranked.empty()) {
            continue;
        }
        const Net::Handle handle = ranked.begin()->second;
        Guest& guest = m_guests.at(handle);
        // Only a guest without an answered request gets the 503. An idle kept connection is closed
        // silently.
        if (guest.rank == kNoRequest) {
            WriteRefusal(*guest.socket, Refusal::ServerBusy);
        }
        m_events.Remove(handle);
        Remove(handle);
        return true;
    }
    return false;
}

int WaitingRoom::CountOf(uint32_t peer) const {
    auto it = m_counts.find(peer);
    return it == m_counts.end() ? 0 : it->second;
}

void WaitingRoom::Clear() {
    for (auto& [handle, guest] : m_guests) {
        m_events.Remove(handle);
    }
    m_guests.clear(); // closed unanswered, like the connections still in the listener's backlog
    m_byAddress.clear();
    m_counts.clear();
}

void WaitingRoom::Remove(Net::Handle handle) {
    auto it = m_guests.find(handle);
    const Guest& guest = it->second;
    auto address = m_byAddress.find(guest.peer);
    address->second.byRank[guest.rank].erase(Age{guest.sinceMs, guest.order});
    if (address->second.byRank[kNoRequest].empty() && address->second.byRank[kIdle].empty()) {
        m_byAddress.erase(address);
    }
    auto count = m_counts.find(guest.peer);
    if (--count->second <= 0) {
        m_counts.erase(count);
    }
    m_guests.erase(it); // closes the socket, if it is still here
}

void WaitingRoom::SetRank(Guest& guest, Rank rank) {
    if (guest.rank == rank) {
        return;
    }
    auto& ranks = m_byAddress[guest.peer].byRank;
    const Age age{guest.sinceMs, guest.order};
    const Net::Handle handle = ranks[guest.rank].at(age);
    ranks[guest.rank].erase(age);
    guest.rank = rank;
    ranks[rank].emplace(age, handle);
}

} // namespace Vuxo
