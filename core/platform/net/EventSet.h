// A set of descriptors waited on together (epoll), for a thread that watches thousands of connections
// without one call going over all of them. Each descriptor is watched for arriving bytes, its end or an
// error: while it is readable (level), or, edge-triggered, once when it becomes readable and again only
// when more arrives, so that a waiter can leave bytes where they are (a request head not yet whole)
// without being woken for them over and over. A descriptor already readable when added is reported.
// A set may instead be shared by several waiting threads, each descriptor in it reported once and then not
// again until it is armed anew (WatchOnce/Rearm), with a token of the owner's choosing in place of the
// descriptor: each report reaches one waiter. Such a set's descriptors are added with WatchOnce only.
// Owned by one object; Wait, WatchOnce, Rearm and Remove may be called from any thread.
#pragma once

#include "core/platform/net/SocketCalls.h"

#include <cstdint>
#include <vector>

namespace Vuxo::Net {

class EventSet {
public:
    EventSet();
    ~EventSet();
    EventSet(const EventSet&) = delete;
    EventSet& operator=(const EventSet&) = delete;

    bool IsValid() const { return m_handle != kNoHandle; }
    // False when the descriptor could not be watched.
    bool Add(Handle handle, bool edgeTriggered);
    // Before the descriptor is closed or handed to another owner.
    void Remove(Handle handle);
    // Watches the descriptor until it is first reported (readable, ended or failed), with `token`; Rearm
    // watches it once more, with a new token. False when the descriptor could not be watched.
    bool WatchOnce(Handle handle, uint64_t token);
    bool Rearm(Handle handle, uint64_t token);
    // As Wait, for a set whose descriptors were added with WatchOnce: `ready` receives their tokens.
    int WaitTokens(std::vector<uint64_t>& ready, int most, int timeoutMs);
    // Waits until some are readable or `timeoutMs` passed (negative: no time-out); `ready` receives those
    // reported (at most `most`). -1 when waiting failed.
    int Wait(std::vector<Handle>& ready, int most, int timeoutMs);

private:
    Handle m_handle = kNoHandle;
};

} // namespace Vuxo::Net
