/*
 * Turns the readable end of the termination pipe into one terminationRequested emit per signal.
 */
#include "shell/app/SignalPipe.h"

#include <QSocketNotifier>

namespace Vuxo {

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {
    // Without a working pipe, no notifier is made, so IsActive stays false.
    if (!m_pipe.IsActive()) {
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe.GetReadEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalPipe::OnReadable);
}

void SignalPipe::OnReadable() {
    // One read may hold several signals; each one is emitted in turn.
    for (const int signalNumber : m_pipe.TakeSignals()) {
        emit terminationRequested(signalNumber);
    }
}

} // namespace Vuxo
