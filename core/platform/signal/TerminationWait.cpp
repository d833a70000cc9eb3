/*
 * Blocks SIGTERM and SIGINT in the calling thread and waits for one with sigwait, which takes only
 * blocked signals, so BlockTerminationSignals must run first; threads started afterwards inherit
 * the mask.
 */
#include "core/platform/signal/TerminationWait.h"

#include <csignal>
#include <pthread.h>

namespace Vuxo {

namespace {

sigset_t TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

} // namespace

void BlockTerminationSignals() {
    const sigset_t signals = TerminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int WaitForTerminationSignal() {
    const sigset_t signals = TerminationSignals();
    int received = 0;
    ::sigwait(&signals, &received);
    return received;
}

} // namespace Vuxo
