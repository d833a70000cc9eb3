/*
 * Installs a SIGTERM and SIGINT handler that writes each signal's number as one byte into a
 * non-blocking pipe, the write end reaching the handler through an atomic global. The constructor
 * sets the global before installing the handlers and keeps the old ones; the destructor restores
 * them before clearing it. TakeSignals drains the read end.
 */
#include "core/platform/signal/TerminationPipe.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Vuxo {

namespace {

// The write end for the handler; -1 while no TerminationPipe lives.
std::atomic<int> g_signalWriteEnd{-1};

// errno is saved and put back so the code the signal interrupted does not see it changed by the
// write.
extern "C" void WriteSignalToPipe(int signalNumber) {
    const int savedErrno = errno;
    const int descriptor = g_signalWriteEnd.load();
    if (descriptor >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct TerminationPipe::SavedHandlers {
    struct sigaction term {};
    struct sigaction interrupt {};
};

TerminationPipe::TerminationPipe() {
    int ends[2];
    // If the pipe cannot be made, no handler is installed and IsActive stays false.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = FileDescriptor(ends[0]);
    m_writeEnd = FileDescriptor(ends[1]);
    g_signalWriteEnd.store(m_writeEnd.Get());

    auto saved = std::make_unique<SavedHandlers>();
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &saved->term);
    ::sigaction(SIGINT, &action, &saved->interrupt);
    m_saved = std::move(saved);
}

TerminationPipe::~TerminationPipe() {
    if (m_saved == nullptr) {
        return;
    }
    ::sigaction(SIGTERM, &m_saved->term, nullptr);
    ::sigaction(SIGINT, &m_saved->interrupt, nullptr);
    g_signalWriteEnd.store(-1);
}

std::vector<int> TerminationPipe::TakeSignals() {
    std::vector<int> numbers;
    unsigned char bytes[16];
    ssize_t count = 0;
    // The read end is non-blocking, so the loop ends at the first empty read instead of waiting.
    while (m_readEnd.IsValid() && (count = ::read(m_readEnd.Get(), bytes, sizeof bytes)) > 0) {
        numbers.insert(numbers.end(), bytes, bytes + count);
    }
    return numbers;
}

} // namespace Vuxo
