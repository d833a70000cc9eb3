/*
 * Keeps one running copy per runtime folder. Acquire takes a lock file and, once it holds it,
 * listens on a local socket next to it. A later copy that finds the lock held calls WakeRunning,
 * which sends one request line and waits for the answer line. The running copy reads a line from
 * each connection, emits wakeRequested and answers only for the exact request, and disconnects
 * either way.
 */
#include "shell/app/SingleInstance.h"

#include "core/platform/fs/LockFile.h"
#include "core/platform/fs/RuntimeFolder.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

namespace Vuxo {

namespace {

constexpr const char* kWakeRequest = "show\n";
constexpr const char* kWakeAnswer = "done";

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
    }
}

QString SingleInstance::DefaultFolder() {
    return QString::fromLocal8Bit(GetPrivateRuntimeFolder("/tmp/corvanta-"));
}

QString SingleInstance::LockPath() const {
    return m_folder + QLatin1Char('/') + QLatin1String(kName) + ".lock";
}

QString SingleInstance::SocketPath() const {
    return m_folder + QLatin1Char('/') + QLatin1String(kName) + ".socket";
}

bool SingleInstance::Acquire() {
    m_heldElsewhere = false;
    // With no runtime folder there is nothing to lock, and m_heldElsewhere stays false.
    if (m_folder.isEmpty()) {
        return false;
    }
    const LockFileResult result = TakeLockFile(LockPath().toLocal8Bit().toStdString(), m_lock);
    if (result != LockFileResult::Taken) {
        // Only HeldElsewhere sets the flag, so a caller can tell another running copy apart from a
        // lock that could not be taken at all.
        m_heldElsewhere = result == LockFileResult::HeldElsewhere;
        return false;
    }
    // A socket file left by a copy that ended without cleaning up belongs to nobody now: we hold the lock.
    QLocalServer::removeServer(SocketPath());
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    m_server->listen(SocketPath());
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto answer = [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray request = socket->readLine();
            // The compare is exact, including the newline that readLine keeps. Any other line gets
            // no answer and is just disconnected.
            if (request == kWakeRequest) {
                emit wakeRequested();
                socket->write(kWakeAnswer);
                socket->write("\n");
                socket->flush();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        // Called at once as well, because the line may have arrived before the connection was
        // picked up, and then readyRead may not fire again.
        answer();
    }
}

bool SingleInstance::WakeRunning(int timeoutMs) const {
    if (m_folder.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kWakeRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // Each wait may take up to timeoutMs, so the whole exchange can take longer than one timeout.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    // trimmed drops the newline that the running copy sends after its answer.
    return socket.readLine().trimmed() == kWakeAnswer;
}

} // namespace Vuxo
