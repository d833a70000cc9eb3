/*
 * Wraps an epoll instance that watches handles for readability and peer hang-up. It offers two
 * styles: Add, Remove and Wait report the handle itself, optionally edge-triggered, while
 * WatchOnce, Rearm and WaitTokens use one-shot registrations that carry the caller's 64-bit token
 * and stop reporting after one event until rearmed. Both waits go through WaitEvents, which
 * retries on EINTR and takes at most 256 events per call.
 */
#include "core/platform/net/EventSet.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>

namespace Vuxo::Net {

EventSet::EventSet() {
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    m_handle = fd < 0 ? kNoHandle : fd;
}

EventSet::~EventSet() {
    CloseHandle(m_handle);
}

bool EventSet::Add(Handle handle, bool edgeTriggered) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (edgeTriggered ? EPOLLET : 0u);
    event.data.fd = handle;
    return ::epoll_ctl(m_handle, EPOLL_CTL_ADD, handle, &event) == 0;
}

void EventSet::Remove(Handle handle) {
    epoll_event unused{}; // kernels before 2.6.9 wanted one
    ::epoll_ctl(m_handle, EPOLL_CTL_DEL, handle, &unused);
}

namespace {

bool WatchOnceWith(int set, int operation, Handle handle, uint64_t token) {
    epoll_event event{};
    // EPOLLONESHOT disables the handle after one event, and Rearm (EPOLL_CTL_MOD) enables it
    // again, so a given event reaches only one waiter.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.u64 = token;
    return ::epoll_ctl(set, operation, handle, &event) == 0;
}

// Waits for at most `most` events (one at least) and gives each to `take`; -1 when waiting failed.
template <typename Take> int WaitEvents(int set, int most, int timeoutMs, Take&& take) {
    constexpr int kOnStack = 256;
    epoll_event events[kOnStack];
    // Clamped to 1..256 because the buffer lives on the stack; for example, most 1000 waits for up
    // to 256 events and most 0 for one.
    const int wanted = std::clamp(most, 1, kOnStack);
    for (;;) {
        // Any negative timeout waits without limit.
        const int count = ::epoll_wait(set, events, wanted, timeoutMs < 0 ? -1 : timeoutMs);
        if (count >= 0) {
            for (int i = 0; i < count; ++i) {
                take(events[i].data);
            }
            return count;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

bool EventSet::WatchOnce(Handle handle, uint64_t token) {
    return WatchOnceWith(m_handle, EPOLL_CTL_ADD, handle, token);
}

bool EventSet::Rearm(Handle handle, uint64_t token) {
    return WatchOnceWith(m_handle, EPOLL_CTL_MOD, handle, token);
}

int EventSet::Wait(std::vector<Handle>& ready, int most, int timeoutMs) {
    ready.clear();
    return WaitEvents(m_handle, most, timeoutMs, [&](const epoll_data_t& data) { ready.push_back(data.fd); });
}

int EventSet::WaitTokens(std::vector<uint64_t>& ready, int most, int timeoutMs) {
    ready.clear();
    return WaitEvents(m_handle, most, timeoutMs,
                      [&](const epoll_data_t& data) { ready.push_back(data.u64); });
}

} // namespace Vuxo::Net
