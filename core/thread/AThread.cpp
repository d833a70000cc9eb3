#include "core/thread/AThread.h"

#include "core/platform/crash/SignalStack.h"
#include "core/platform/sync/ThreadScheduling.h"

AThread::~AThread() {
    Stop();
}

bool AThread::Start() {
    Vuxo::MutexLock guard(m_control);
    if (m_running.load()) {
        return false;
    }
    Join(); // an earlier Run() has returned; collect its thread before starting anew
    m_stopEvent.Reset();
    m_running.store(true);
    if (!m_thread.Start(&AThread::Enter, this, m_stackSize)) {
        m_running.store(false);
        return false;
    }
    return true;
}

void AThread::Join() {
    m_thread.Join();
}

void AThread::Enter(void* self) {
    static_cast<AThread*>(self)->Main();
}

void AThread::Main() {
    // A stack overflow on this thread can still be reported: the handler runs on a stack of its own.
    const Vuxo::Crash::SignalStack signalStack;
    if (m_batch) {
        Vuxo::ScheduleCallingThreadAsBatch(); // refused: the thread runs as any other, which is no fault
    }
    m_runningId.store(std::this_thread::get_id());
    Run();
    // Cleared before the thread ends, so a later thread that reuses this id is never taken for this one.
    m_runningId.store(std::thread::id());
    m_running.store(false);
}

void AThread::SignalStop() {
    m_stopEvent.Set();
}

bool AThread::IsRunning() const {
    return m_running.load();
}

bool AThread::IsCurrentThread() const {
    return m_runningId.load() == std::this_thread::get_id();
}

bool AThread::Stop() {
    if (IsCurrentThread()) {
        // Run() asks to end itself: it returns on its own once it sees the event; the owner joins later.
        m_stopEvent.Set();
        return true;
    }
    Vuxo::MutexLock guard(m_control);
    if (m_thread.IsJoinable()) {
        m_stopEvent.Set();
        Interrupt();
        Join();
    }
    m_stopEvent.Reset();
    return true;
}
