// How many connections each client address has in the two states that its client alone ends while a
// connection thread waits: a request head not yet complete that a thread reads (one sent behind another
// request; other heads wait in the web server's waiting room, without a thread), and a request stalled on
// its client (a send the client does not read, a body it does not send). Each state has a cap per
// address, so that slow clients from one address hold a bounded number of threads however many
// connections they open; the web server's bound on all connections pairs with them. A stalled request is
// never ended for its address's count (its transfer may be running slowly); the count refuses that
// address's new requests instead, and stalled requests are bounded server-wide too: at that bound the one
// of the address that holds the most that has moved nothing for longest is ended. Owned by the web server,
// which outlives its connection threads; used by its accept thread and every connection thread under one
// mutex (taken only when a connection enters or leaves such a state, never for a request that arrives whole
// and is read).
#pragma once

#include "core/platform/sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Vuxo {

enum class AddressState { Head, Stalled };

// A request waiting on its client, as the counts know it while it waits.
class StalledWait {
public:
    // Since when it has moved nothing (the aggregator clock's milliseconds); read by any thread.
    virtual int64_t QuietSinceMs() const = 0;
    // Ends the wait soon, to make room; called by another thread under the counts' mutex, while the wait
    // is counted (so it still exists). It must not call back into the counts.
    virtual void EndForRoom() = 0;

protected:
    ~StalledWait() = default;
};

class AddressCounts {
public:
    // `stalledMost`: stalled requests on the whole server (0 or less: no bound).
    void SetCaps(int heads, int stalled, int stalledMost = 1024);
    // Counts one more connection of `address` in `state`; false (nothing counted) at the cap.
    bool TryAdd(uint32_t address, AddressState state);
    void Remove(uint32_t address, AddressState state);
    int Count(uint32_t address, AddressState state) const;

    // Counts `wait` among the stalled requests of `address`, past its cap too. At the server's bound one
    // other stalled request that has moved nothing since `quietCutoffMs` is ended first (EndForRoom): of
    // the address that holds the most such, the one quiet longest, which no longer counts from then on.
    // One that moves at all is never ended for room; with none quiet that long the count goes past the
    // bound (the server's bound on connections, each with its bounded send buffer, still holds).
    void AddStalled(uint32_t address, StalledWait& wait, int64_t quietCutoffMs);
    // Nothing when `wait` is not counted (it was ended to make room).
    void RemoveStalled(uint32_t address, StalledWait& wait);
    // True when `address` has as many stalled requests as its cap allows: its new requests are refused.
    bool IsStalledFull(uint32_t address) const;

private:
    struct Counts {
        int heads = 0;
        int stalled = 0;
    };
    static int& Of(Counts& counts, AddressState state) {
        return state == AddressState::Head ? counts.heads : counts.stalled;
    }

    void EndOneStalled(int64_t quietCutoffMs) REQUIRES(m_mutex);
    void Decrement(uint32_t address, AddressState state) REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    // Addresses with a count above zero only.
    std::unordered_map<uint32_t, Counts> m_counts GUARDED_BY(m_mutex);
    int m_headCap GUARDED_BY(m_mutex) = 64;
    int m_stalledCap GUARDED_BY(m_mutex) = 64;
    // The stalled requests counted through AddStalled, by address (addresses with none left out).
    std::unordered_map<uint32_t, std::vector<StalledWait*>> m_stalledWaits GUARDED_BY(m_mutex);
    int m_stalledTotal GUARDED_BY(m_mutex) = 0;
    int m_stalledMost GUARDED_BY(m_mutex) = 1024;
    // Every stalled count added up, and the cap per address: written under the mutex, read without it by
    // IsStalledFull, which every request asks, so that a server with fewer stalled requests than one
    // address may hold answers without the lock. Relaxed: a hint, pairs with nothing (a request that races
    // a stall is served, as it would be a moment earlier).
    std::atomic<int> m_stalledSum{0};
    std::atomic<int> m_stalledCapHint{64};
};

// One connection's places among its address's counts, taken and given back by its connection thread
// (the accept thread may take the head place before the thread starts). Whatever is still held is given
// back by GiveAll and by the destructor. Without counts every place is granted and nothing is counted.
class AddressPlaces {
public:
    AddressPlaces() = default;
    ~AddressPlaces() { GiveAll(); }
    AddressPlaces(const AddressPlaces&) = delete;
    AddressPlaces& operator=(const AddressPlaces&) = delete;

    // `holdsHead`: the head place was already taken for this connection.
    void Bind(AddressCounts* counts, uint32_t address, bool holdsHead);
    // True when the place is held now (taken, or held already).
    bool Take(AddressState state);
    // Counts the connection as stalled through `wait` (AddressCounts::AddStalled) until
    // Give(AddressState::Stalled); nothing when a stalled place is held already.
    void TakeStalled(StalledWait& wait, int64_t quietCutoffMs);
    void Give(AddressState state);
    void GiveAll();
    uint32_t GetAddress() const { return m_address; }
    // From any thread: whether the stalled place is held now.
    bool IsStalled() const { return m_stalledNow.load(std::memory_order_relaxed); } // a hint, pairs with none
    // True when the address has as many stalled requests as it may: a new request is refused.
    bool IsStalledFull() const { return m_counts != nullptr && m_counts->IsStalledFull(m_address); }

private:
    bool& Held(AddressState state) { return state == AddressState::Head ? m_head : m_stalled; }

    AddressCounts* m_counts = nullptr;
    uint32_t m_address = 0;
    bool m_head = false;
    bool m_stalled = false;
    std::atomic<bool> m_stalledNow{false}; // m_stalled, for other threads
    StalledWait* m_stalledWait = nullptr;  // how the held stalled place was taken, when by TakeStalled
};

} // namespace Vuxo
