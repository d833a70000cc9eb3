/*
 * Runs one pthread for SystemThread: Start stores the body and context in the object and creates
 * the thread with `this` as its argument, and the static Enter reads them back on the new thread.
 * Join waits for it, and the destructor runs Join as well.
 */
#include "core/platform/thread/SystemThread.h"

#include <pthread.h>

#include <type_traits>

namespace Vuxo {

static_assert(std::is_integral_v<pthread_t> && sizeof(pthread_t) <= sizeof(uint64_t),
              "the handle is kept as an integer so that no header needs <pthread.h>");

SystemThread::~SystemThread() {
    Join();
}

bool SystemThread::Start(Body body, void* context, size_t stackSize) {
    if (m_joinable) {
        return false;
    }
    m_body = body;
    m_context = context;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return false;
    }
    int result = stackSize > 0 ? ::pthread_attr_setstacksize(&attributes, stackSize) : 0;
    pthread_t handle{};
    if (result == 0) {
        result = ::pthread_create(&handle, &attributes, &SystemThread::Enter, this);
    }
    ::pthread_attr_destroy(&attributes);
    // Set from the create result alone, so a refused stack size or thread leaves nothing for Join
    // to wait on.
    m_joinable = result == 0;
    m_handle = m_joinable ? static_cast<uint64_t>(handle) : 0;
    return m_joinable;
}

void SystemThread::Join() {
    if (m_joinable) {
        ::pthread_join(static_cast<pthread_t>(m_handle), nullptr);
        m_joinable = false;
        m_handle = 0;
    }
}

void* SystemThread::Enter(void* self) {
    const auto* thread = static_cast<const SystemThread*>(self);
    thread->m_body(thread->m_context);
    return nullptr;
}

} // namespace Vuxo
