// Turns SIGTERM and SIGINT into bytes on a pipe, so that an event loop ends the program in order instead
// of a signal handler doing it. The handler only writes the signal's number into the pipe
// (async-signal-safe); the owner watches the read end and takes the numbers. One instance at a time, owned
// by the program's entry on one thread; the handler's write end is the one piece of process-wide state,
// set while the instance lives. The old handlers come back when it goes.
#pragma once

#include "core/platform/fs/FileDescriptor.h"

#include <memory>
#include <vector>

namespace Vuxo {

class TerminationPipe {
public:
    TerminationPipe();
    ~TerminationPipe();
    TerminationPipe(const TerminationPipe&) = delete;
    TerminationPipe& operator=(const TerminationPipe&) = delete;

    // Whether the pipe and the handlers are in place.
    bool IsActive() const { return m_saved != nullptr; }
    // The descriptor to watch for reading; -1 when not active.
    int GetReadEnd() const { return m_readEnd.Get(); }
    // The signal numbers that arrived since the last call, oldest first; never waits.
    std::vector<int> TakeSignals();

private:
    struct SavedHandlers;

    FileDescriptor m_readEnd;
    FileDescriptor m_writeEnd;
    std::unique_ptr<SavedHandlers> m_saved; // the handlers to restore; set once ours are in place
};

} // namespace Vuxo
