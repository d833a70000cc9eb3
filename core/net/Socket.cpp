/*
 * Wraps a platform descriptor in an owning object and turns the results of the platform socket
 * calls into booleans, counts or socket_exception. Socket holds the descriptor and, whenever it
 * changes or goes, calls the virtual ForgetHandleState so that TCPSocket drops its cached
 * time-outs, unsent limit and peer address. TCPSocket's throwing Send and Receive calls go through
 * the *Within variants: those give kTimedOut for "would block" and throw for any other failure,
 * and ThrowOnTimeOut then turns kTimedOut into an exception. TCPServerSocket opens, binds and
 * listens in one call, and hands each accepted descriptor to a TCPSocket through Attach.
 */
#include "core/net/Socket.h"

#include "core/net/SocketError.h"
#include "core/text/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Vuxo {

namespace {

constexpr size_t kMaxTransfer = INT_MAX; // the counts are ints

// A receive or send that gave "would block" on a blocking socket ran into its time-out.
int MapTimeout(Net::Handle handle, int code) {
    // On a non-blocking socket "would block" only means nothing was ready, so the code passes
    // through unchanged.
    if (code == Net::kErrWouldBlock && !Net::IsNonBlocking(handle)) {
        return Net::kErrTimedOut;
    }
    return code;
}

} // namespace

void SocketStartup() {
    Net::IgnoreBrokenPipe();
    Net::RaiseDescriptorLimit();
}

bool SetNonBlocking(Net::Handle handle, bool on) {
    return Net::SetNonBlocking(handle, on);
}

// ---- Socket ----

Socket::~Socket() {
    // The qualified call matters here: while the base destructor runs, subclass overrides no
    // longer apply, so ForgetHandleState resolves to the base's empty version.
    Socket::Close();
}

void Socket::Close() {
    // A second Close, or a Close on an object that never held a descriptor, does nothing.
    if (m_handle != Net::kNoHandle) {
        Net::CloseHandle(m_handle);
        m_handle = Net::kNoHandle;
        // Clearing this after the reset keeps a subclass's cached time-outs and peer address from
        // applying to the next descriptor.
        ForgetHandleState();
    }
}

void Socket::Attach(Net::Handle handle) {
    // Attaching the descriptor already held is a no-op; without this check Close would shut the
    // very descriptor being attached.
    if (handle != m_handle) {
        Close();
        m_handle = handle;
        ForgetHandleState();
    }
}

Net::Handle Socket::Detach() {
    Net::Handle h = m_handle;
    m_handle = Net::kNoHandle;
    // After Detach the object holds nothing, so its destructor leaves the returned descriptor open
    // for the new owner.
    ForgetHandleState();
    return h;
}

long Socket::SendRaw(const void* data, size_t length, int flags) {
    return Net::Send(m_handle, data, length, flags);
}

long Socket::ReceiveRaw(void* buffer, size_t capacity, int flags) {
    return Net::Receive(m_handle, buffer, capacity, flags);
}

bool Socket::SetNonBlocking(bool on) {
    return IsValid() && Net::SetNonBlocking(m_handle, on);
}

int Socket::Bind(uint16_t port) {
    return Net::BindAny(m_handle, port);
}

bool Socket::GetLocalAddress(std::string& address, uint16_t& port) const {
    auto e = Net::LocalEndpoint(m_handle);
    if (!e) {
        return false;
    }
    address = Net::DottedText(e->address);
    port = e->port;
    return true;
}

bool Socket::Shutdown() {
    return IsValid() && Net::ShutdownBoth(m_handle);
}

bool Socket::Abort() {
    return IsValid() && Net::Abort(m_handle);
}

// ---- TCPSocket ----

TCPSocket::~TCPSocket() = default;

bool TCPSocket::Create() {
    // A descriptor already held is closed and forgotten before a fresh one is opened.
    Close();
    m_handle = Net::OpenTcp();
    if (m_handle == Net::kNoHandle) {
        return false;
    }
    // The result is ignored, so Create still succeeds when the delay setting cannot be changed.
    Net::SetNoDelay(m_handle);
    return true;
}

bool TCPSocket::BindLocal(const std::string& dottedAddress) {
    auto address = Net::ParseDotted(dottedAddress);
    // Port 0 leaves the choice of the local port to the system; an unparsable address gives false
    // without touching the socket.
    return IsValid() && address && Net::Bind(m_handle, *address, 0) == 0;
}

bool TCPSocket::ParseHostText(std::string_view hostText, uint16_t defaultPort, std::string& host,
                              uint16_t& port) {
    std::string text(hostText);
    Trim(text, "\r\n\t ");
    host = text;
    long number = defaultPort;
    // Only the first colon splits: "a:b:c" gives host "a" and digits "b:c", which strtol reads as
    // 0, so the text is refused.
    if (auto colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string digits = text.substr(colon + 1);
        errno = 0;
        // strtol stops at the first non-digit, so "host:80x" yields 80, and "host:" yields 0,
        // which the range check refuses.
        number = std::strtol(digits.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            return false;
        }
    }
    // The default port is checked too: "host" with a default of 0 gives false.
    if (number < 1 || number > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(number);
    return true;
}

bool TCPSocket::ResolveHostText(std::string_view hostText, uint16_t defaultPort, uint32_t& address,
                                uint16_t& port) {
    std::string host;
    if (!ParseHostText(hostText, defaultPort, host, port)) {
        return false;
    }
    int error = 0;
    auto resolved = Net::ResolveIPv4(host, error);
    if (!resolved) {
        return false;
    }
    address = *resolved;
    return true;
}

bool TCPSocket::Connect(std::string_view hostText, uint16_t defaultPort) {
    uint32_t address = 0;
    uint16_t port = 0;
    // Short-circuiting skips the name lookup on a socket that was never created.
    return IsValid() && ResolveHostText(hostText, defaultPort, address, port) &&
           Net::Connect(m_handle, address, port);
}

bool TCPSocket::Connect(uint32_t address, uint16_t port, int timeoutMs, Net::Handle wake) {
    return IsValid() && Net::ConnectWithin(m_handle, address, port, timeoutMs, wake);
}

void TCPSocket::ThrowLastError() const {
    throw socket_exception::FromCode(MapTimeout(m_handle, Net::LastError()));
}

int TCPSocket::Send(const void* data, size_t length) {
    // SendWithin caps a single send at kMaxTransfer, so the count always fits the int result.
    return static_cast<int>(ThrowOnTimeOut(SendWithin(data, length)));
}

int TCPSocket::Receive(void* buffer, size_t capacity) {
    return static_cast<int>(ThrowOnTimeOut(ReceiveWithin(buffer, capacity, false)));
}

int TCPSocket::ReceiveWaitingForAll(void* buffer, size_t capacity) {
    return static_cast<int>(ThrowOnTimeOut(ReceiveWithin(buffer, capacity, true)));
}

size_t TCPSocket::SendFile(int fileDescriptor, int64_t& offset, size_t count) {
    return static_cast<size_t>(ThrowOnTimeOut(SendFileWithin(fileDescriptor, offset, count)));
}

long TCPSocket::ThrowOnTimeOut(long result) const {
    if (result == kTimedOut) {
        ThrowLastError(); // errno still tells why ("would block" on a non-blocking socket)
    }
    return result;
}

long TCPSocket::TimedOutOrThrow() const {
    // On a socket with a receive or send time-out, "would block" means that time-out passed; on a
    // non-blocking socket it means nothing could be moved yet. Either way the caller gets
    // kTimedOut and can wait on its own.
    if (Net::LastError() == Net::kErrWouldBlock) {
        return kTimedOut;
    }
    ThrowLastError();
}

long TCPSocket::SendWithin(const void* data, size_t length) {
    if (length == 0) {
        return 0;
    }
    // An oversized length becomes a partial send; the caller sends the rest in later calls, as
    // with any short send.
    long n = Net::Send(m_handle, data, length < kMaxTransfer ? length : kMaxTransfer, 0);
    // A send of a nonzero length that moved nothing is reported as a shutdown error rather than as
    // a count of 0.
    if (n == 0) {
        throw socket_exception::FromCode(Net::kErrShutdown);
    }
    return n > 0 ? n : TimedOutOrThrow();
}

long TCPSocket::SendFileWithin(int fileDescriptor, int64_t& offset, size_t count) {
    long n = Net::SendFile(m_handle, fileDescriptor, offset, count);
    return n >= 0 ? n : TimedOutOrThrow();
}

long TCPSocket::ReceiveWithin(void* buffer, size_t capacity, bool waitForAll) {
    if (capacity == 0) {
        return 0;
    }
    capacity = capacity < kMaxTransfer ? capacity : kMaxTransfer;
    long n = waitForAll ? Net::ReceiveWaitingForAll(m_handle, buffer, capacity)
                        : Net::Receive(m_handle, buffer, capacity, 0);
    // A receive of 0 bytes with a nonzero capacity is the peer's end of stream, so it throws
    // instead of returning a count.
    if (n == 0) {
        throw socket_exception("Connection closed");
    }
    return n > 0 ? n : TimedOutOrThrow();
}

int TCPSocket::ReceiveAll(void* buffer, size_t capacity) {
    auto* bytes = static_cast<char*>(buffer);
    size_t held = 0;
    capacity = capacity < kMaxTransfer ? capacity : kMaxTransfer;
    while (held < capacity) {
        long n = Net::Receive(m_handle, bytes + held, capacity - held, 0);
        // Unlike Receive, this never throws: an end of stream, a time-out or an error just stops
        // the loop and returns the bytes gathered so far.
        if (n <= 0) {
            break;
        }
        held += static_cast<size_t>(n);
    }
    return static_cast<int>(held);
}

bool TCPSocket::IsReadable() {
    return Net::WaitReadable(m_handle, Net::kNoHandle, -1) == Net::WaitResult::Ready;
}

bool TCPSocket::WaitReadable(int timeoutMs) {
    // A negative time-out becomes 0, which checks once without waiting, whereas IsReadable passes
    // -1 to wait until the socket is ready.
    return Net::WaitReadable(m_handle, Net::kNoHandle, timeoutMs < 0 ? 0 : timeoutMs) ==
           Net::WaitResult::Ready;
}

bool TCPSocket::WaitWritable(int timeoutMs) {
    return Net::WaitWritable(m_handle, timeoutMs < 0 ? 0 : timeoutMs) == Net::WaitResult::Ready;
}

bool TCPSocket::SetNoDelay() {
    return IsValid() && Net::SetNoDelay(m_handle);
}

bool TCPSocket::SetTimeouts(int receiveMs, int sendMs) {
    // Both setters always run, with the receive side first, so a failed receive time-out does not
    // keep the send time-out from being set.
    const bool receive = SetReceiveTimeout(receiveMs);
    return SetSendTimeout(sendMs) && receive;
}

bool TCPSocket::SetReceiveTimeout(int receiveMs) {
    if (receiveMs != m_receiveTimeoutMs) {
        // The cache stores max(value, 0) on success and -1 on failure, so a failed set is retried
        // on the next call. Example: a request for -5 that succeeds caches 0, and a later request
        // for -5 differs from 0 and is set again.
        m_receiveTimeoutMs = Net::SetReceiveTimeout(m_handle, receiveMs) ? std::max(receiveMs, 0) : -1;
    }
    return m_receiveTimeoutMs >= 0;
}

bool TCPSocket::SetSendTimeout(int sendMs) {
    if (sendMs != m_sendTimeoutMs) {
        m_sendTimeoutMs = Net::SetSendTimeout(m_handle, sendMs) ? std::max(sendMs, 0) : -1;
    }
    return m_sendTimeoutMs >= 0;
}

bool TCPSocket::LimitUnsentBytes(int bytes) {
    if (bytes != m_unsentLimit) {
        // As with the time-outs, -1 marks the limit as unknown, so the next call asks the system
        // again.
        m_unsentLimit = Net::SetUnsentLimit(m_handle, bytes) ? bytes : -1;
    }
    return m_unsentLimit >= 0;
}

void TCPSocket::ForgetHandleState() {
    m_receiveTimeoutMs = -1;
    m_sendTimeoutMs = -1;
    m_unsentLimit = -1;
    // The peer cache is emptied so that GetPeerIP asks the new descriptor instead of returning the
    // old peer.
    m_peerIP.clear();
}

bool TCPSocket::GetPeerAddress(std::string& address, uint16_t& port) const {
    auto e = Net::PeerEndpoint(m_handle);
    if (!e) {
        return false;
    }
    address = Net::DottedText(e->address);
    port = e->port;
    return true;
}

std::string TCPSocket::GetPeerIP() const {
    // Only a successful lookup is cached; after a failure the string stays empty and the next call
    // asks again.
    if (m_peerIP.empty()) {
        uint16_t port = 0;
        std::string address;
        if (GetPeerAddress(address, port)) {
            m_peerIP = std::move(address);
        }
    }
    return m_peerIP;
}

// ---- TCPServerSocket ----

TCPServerSocket::~TCPServerSocket() {
    TCPServerSocket::Close();
}

bool TCPServerSocket::Listen(uint16_t port) {
    // Any listener held before is closed first, which also drains its backlog through the
    // overridden Close.
    Close();
    m_handle = Net::OpenTcp();
    if (m_handle == Net::kNoHandle) {
        return false;
    }
    // Without it a restart on the same port fails while old connections linger in TIME_WAIT.
    Net::SetReuseAddress(m_handle);
    // On a bind or listen failure the descriptor is closed, so a false result never leaves a
    // half-prepared listener behind.
    if (Bind(port) != 0 || !Net::Listen(m_handle)) {
        Close();
        return false;
    }
    return true;
}

bool TCPServerSocket::Accept(TCPSocket& child, uint32_t* peerAddress) {
    Net::IPv4Endpoint peer;
    // The peer endpoint is asked for only when the caller wants the address.
    Net::Handle h = Net::Accept(m_handle, peerAddress != nullptr ? &peer : nullptr);
    if (h == Net::kNoHandle) {
        return false;
    }
    if (peerAddress != nullptr) {
        *peerAddress = peer.address;
    }
    child.Attach(h);
    // The descriptor is switched on after Attach, and the result is ignored, as in Create.
    Net::SetNoDelay(h);
    return true;
}

void TCPServerSocket::Close() {
    if (m_handle == Net::kNoHandle) {
        return;
    }
    // Connections still waiting in the backlog are closed rather than left unanswered.
    Net::SetNonBlocking(m_handle, true);
    // The non-blocking mode set just above makes Accept fail once the backlog is empty, so this
    // loop ends instead of waiting for the next client.
    for (Net::Handle h; (h = Net::Accept(m_handle)) != Net::kNoHandle;) {
        Net::CloseHandle(h);
    }
    // The qualified call closes the listener itself; an unqualified Close would recurse into this
    // override.
    Socket::Close();
}

int TCPServerSocket::GetLocalPort() const {
    auto e = Net::LocalEndpoint(m_handle);
    // Without a local endpoint, including when no listener is open, the result is -1.
    return e ? e->port : -1;
}

} // namespace Vuxo
