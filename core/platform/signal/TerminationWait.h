// SIGTERM and SIGINT taken by a wait instead of a handler, for a headless program that serves until it is
// told to stop: its main thread blocks them before any other thread exists (every thread inherits the
// mask, so none of them is ever interrupted) and later waits for one. Free functions; the main thread's.
#pragma once

namespace Vuxo {

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it starts afterwards.
void BlockTerminationSignals();

// Waits until SIGTERM or SIGINT arrives (blocked before by BlockTerminationSignals); gives its number.
int WaitForTerminationSignal();

} // namespace Vuxo
