#include "core/platform/net/EventSet.h"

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

int EventSet::Wait(std::vector<Handle>& ready, int most, int timeoutMs) {
    std::vector<epoll_event> events(static_cast<size_t>(most > 0 ? most : 1));
    ready.clear();
    for (;;) {
        const int count = ::epoll_wait(m_handle, events.data(), static_cast<int>(events.size()),
                                       timeoutMs < 0 ? -1 : timeoutMs);
        if (count >= 0) {
            for (int i = 0; i < count; ++i) {
                ready.push_back(events[static_cast<size_t>(i)].data.fd);
            }
            return count;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace Vuxo::Net
