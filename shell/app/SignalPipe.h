// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread, so that they end the program in the same
// orderly way as the exit command (stop, save, closing log line). The platform's TerminationPipe writes
// each signal's number into a pipe; a socket notifier on the other end reads it in the event loop.
// One instance at a time, owned by the program's entry; the old handlers come back when it goes.
#pragma once

#include "core/platform/signal/TerminationPipe.h"

#include <QObject>

class QSocketNotifier;

namespace Vuxo {

class SignalPipe final : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);

    // Whether the pipe and the handlers are in place.
    bool IsActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void OnReadable();

    TerminationPipe m_pipe;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Vuxo
