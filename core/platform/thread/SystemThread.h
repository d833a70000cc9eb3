// One thread of the system, started with a stack size of its own (which std::thread cannot give) and
// joined by its owner. The thread base class (core/thread/AThread) owns one; its control lock serialises
// Start and Join, and the thread itself never touches this object. Not copyable; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vuxo {

class SystemThread {
public:
    using Body = void (*)(void* context);

    SystemThread() = default;
    SystemThread(const SystemThread&) = delete;
    SystemThread& operator=(const SystemThread&) = delete;
    // Joins a thread still unjoined (its owner normally has).
    ~SystemThread();

    // Runs body(context) on a new thread whose stack is `stackSize` bytes (0: the system's default).
    // False when the system refuses the size or the thread. A thread started before must be joined first.
    bool Start(Body body, void* context, size_t stackSize);
    // Whether a thread was started and not yet joined.
    bool IsJoinable() const { return m_joinable; }
    // Waits for the thread to end; does nothing when none is joinable.
    void Join();

private:
    static void* Enter(void* self);

    Body m_body = nullptr;
    void* m_context = nullptr;
    uint64_t m_handle = 0; // the system's thread handle (pthread_t)
    bool m_joinable = false;
};

} // namespace Vuxo
