#include "core/http/RequestParserThread.h"

#include "core/http/ConnectionPool.h"
#include "core/http/HeaderParsing.h"
#include "core/http/HttpRequest.h"
#include "core/http/Refusal.h"
#include "core/log/Trace.h"
#include "core/net/SocketError.h"
#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"
#include "core/transfer/Clock.h"
#include "core/transfer/TransferStatusAggregator.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace Vuxo {

namespace {

// A thousand connections are a thousand threads: with the system's 8 MiB stacks each one's top pages lie
// far apart and the switch from one to the next is dearer (2,000 connections: ~6 % more requests a
// second with these). Every request the tests make, the deepest templates and the archives included,
// runs in a quarter of this; address sanitizer builds keep the default, their frames are far larger.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANTA_ADDRESS_SANITIZER)
constexpr size_t kConnectionStackSize = 0;
#else
constexpr size_t kConnectionStackSize = 512 * 1024;
#endif

const std::string* FindField(const HttpFieldMap& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

// A Content-Length value: decimal digits only (no sign, no blank inside, no hexadecimal), within 64 bits.
bool ParseContentLength(const std::string& text, int64_t& length) {
    if (text.empty() || text.size() > 18) {
        return false; // 18 digits always fit
    }
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        length = length * 10 + (c - '0');
    }
    return true;
}

bool ExpectsContinue(const HttpFieldMap& headers, const std::string& version) {
    const std::string* expect = FindField(headers, "EXPECT");
    if (expect == nullptr || version == "HTTP/1.0") {
        return false; // an HTTP/1.0 client never waits for it
    }
    std::string value = *expect;
    ToLower(value);
    return value == "100-continue";
}

} // namespace

const size_t RequestParserThread::kStackSize = kConnectionStackSize;

RequestParserThread::RequestParserThread() {
    SetStackSize(kConnectionStackSize);
    // A connection woken by its client's next request does not take the processor from the thread that
    // runs: with thousands of connections, each request's wake-up would otherwise cut into whatever else
    // ran, the client among them (a local client was cut off twenty times as often or more, and a tenth of
    // the processors' time went idle waiting for it). Nor does a busy server cut into the desktop's programs.
    SetBatchScheduling(true);
}

RequestParserThread::~RequestParserThread() {
    Stop();
    if (m_pool != nullptr) {
        m_pool->Release(*this);
    }
}

bool RequestParserThread::Init(Net::Handle handle, HttpRequestHandler* handler,
                               TransferStatusAggregator* aggregator) {
    m_socket.Attach(handle);
    m_handler = handler != nullptr ? handler : &NullHttpRequestHandler::GetInstance();
    m_aggregator = aggregator != nullptr ? aggregator : &NullTransferStatusAggregator::GetInstance();
    return m_pool != nullptr ? m_pool->Dispatch(*this) : Start();
}

void RequestParserThread::SetAddressCounts(AddressCounts* counts, uint32_t address, bool holdsHead) {
    m_places.Bind(counts, address, holdsHead);
    m_remoteAddress = address != 0 ? Net::DottedText(address) : std::string();
}

Net::Handle RequestParserThread::TakeKeptConnection(std::string& early, int64_t& idleSinceMs) {
    if (!m_handedBack) {
        return Net::kNoHandle;
    }
    m_handedBack = false;
    early = std::move(m_leftover);
    m_leftover.clear();
    idleSinceMs = m_idleSinceMs.exchange(kNotIdle);
    return m_socket.Detach();
}

void RequestParserThread::End() {
    m_ended.store(true);
    RequestStop();
}

void RequestParserThread::Interrupt() {
    if (m_finished.load()) {
        return; // nothing left to wake; waking every throttle pause would only disturb other transfers
    }
    m_socket.Shutdown();
    if (m_aggregator != nullptr) {
        m_aggregator->WakeAll();
    }
}

void RequestParserThread::RequestStop() {
    SignalStop();
    Interrupt();
}

int RequestParserThread::Run() {
    while (!GetStopEvent().IsSet() && ServeRequestGuarded() && !HandBackWhenIdle()) {
    }
    Finish();
    return 0;
}

void RequestParserThread::RunSlice() {
    if (m_parkedSinceMs >= 0) {
        int64_t since = m_parkedSinceMs;
        m_parkedSinceMs = -1;
        if (!m_idleSinceMs.compare_exchange_strong(since, kNotIdle)) {
            Finish(); // ended while it was parked
            return;
        }
    }
    while (!GetStopEvent().IsSet() && ServeRequestGuarded()) {
        if (!m_leftover.empty()) {
            continue; // a request that came behind the last one
        }
        // Ended while parked, its socket is shut down and the next thread to run it finds it closed.
        m_parkedSinceMs = m_aggregator->GetClock().NowMs();
        m_idleSinceMs.store(m_parkedSinceMs);
        const ConnectionPool::Parking parking = m_pool->Park(*this);
        if (parking == ConnectionPool::Parking::kParked) {
            return; // from here another thread may run it
        }
        int64_t since = m_parkedSinceMs;
        m_parkedSinceMs = -1;
        if (parking == ConnectionPool::Parking::kFailed ||
            !m_idleSinceMs.compare_exchange_strong(since, kNotIdle)) {
            break; // not watched, or ended meanwhile
        }
    }
    Finish();
}

void RequestParserThread::HandBackParked() {
    m_parkedSinceMs = -1;
    m_handedBack = true;
    Finish();
}

void RequestParserThread::Finish() {
    m_headSinceMs.store(kNotIdle);
    m_places.GiveAll(); // at once, not when the accept thread gets round to destroying the thread
    if (!m_handedBack) {
        // The peer sees the end of the response now; the descriptor is closed when the owner destroys us.
        m_socket.Shutdown();
    }
    if (m_pool != nullptr) {
        m_pool->Forget(*this);
    }
    // Run by a pool, the connection may be destroyed as soon as it says it has finished (no thread of its
    // own to join first): nothing of it is touched after that.
    const std::function<void()> onFinished = m_onFinished;
    m_finished.store(true);
    if (onFinished) {
        onFinished();
    }
}

bool RequestParserThread::ServeRequestGuarded() {
    // The request is destroyed (its transfer leaves the aggregator) before any of these runs.
    try {
        return ServeRequest();
    } catch (const socket_exception& e) {
        Trace(LOG_ERROR, "Socket Error: %s", e.what());
    } catch (const std::exception& e) {
        Trace(LOG_ERROR, "Exception: %s", e.what());
    } catch (...) {
        // A handler may throw anything; the connection ends and the process goes on.
        Trace(LOG_WARNING, "Unknown Exception");
    }
    return false;
}

bool RequestParserThread::HandBackWhenIdle() {
    if (!m_handBack || !m_leftover.empty()) {
        return false; // a request that came behind the last one is read here
    }
    const int64_t since = m_aggregator->GetClock().NowMs();
    m_idleSinceMs.store(since);
    // A shutdown (stop, or ended to make room) wakes the wait too. The wait is the receive itself, ended
    // by the socket's own time-out (set once: a request's receives set theirs when they have a body), as
    // a receive for the head would: a wait for readiness first cost every request one more call.
    char head[kHeaderLimit];
    long got = -1;
    bool nothing = true;
    if (m_socket.SetReceiveTimeout(kHandBackAfterMs) || m_socket.WaitReadable(kHandBackAfterMs)) {
        got = Net::Receive(m_socket.GetHandle(), head, sizeof head, 0);
        nothing = got < 0 && Net::LastError() == Net::kErrWouldBlock;
    }
    const size_t size = got > 0 ? static_cast<size_t>(got) : 0;
    if (GetStopEvent().IsSet() || (!nothing && size == 0)) {
        m_idleSinceMs.store(kNotIdle);
        return true; // stopped, or closed by its client, or failed: it ends
    }
    if (size > 0 && (size == sizeof head || FindHeaderEnd(head, size, size) >= 0)) {
        int64_t expected = since;
        if (!m_idleSinceMs.compare_exchange_strong(expected, kNotIdle)) {
            return true; // ended while it waited
        }
        m_leftover.assign(head, size);
        return false; // read here, as a head that came whole
    }
    // Handed back, it stays idle since `since` until the accept thread takes it: ended before that, its
    // socket is shut down and the waiting room finds it closed.
    m_leftover.assign(head, size); // the start of a head: the rest waits in the room, behind it
    m_handedBack = true;
    return true;
}

bool RequestParserThread::ServeRequest() {
    if (m_remoteAddress.empty()) {
        return false; // no request is served, logged or counted under an unknown address
    }
    HttpRequest request(m_socket, m_aggregator, m_timeouts, &m_places, m_remoteAddress);
    TransferStatusReporter& reporter = request.GetReporter();
    request.SetStopEvent(&GetStopEvent());
    request.Log(LOG_DEBUG, "Receiving header...");
    if (!ParseRequest(request)) {
        return false;
    }
    request.Log(LOG_DEBUG, "Requested");
    if (m_places.IsStalledFull()) {
        // Its address's clients already leave as many requests waiting as it may have: no new work for
        // them, rather than ending one that is running.
        WriteRefusal(m_socket, Refusal::AddressBusy);
        throw std::runtime_error("Illegal request: too many stalled requests from this address");
    }
    reporter.SetRequestTexts(FormDecode(request.GetUri()), request.GetRemoteAddress(), request.GetUserName());
    m_handler->HandleRequest(request);
    request.Flush();
    return request.IsKeepAlive() && request.IsBodyComplete() && m_reusable;
}

bool RequestParserThread::EndIfWaitingSince(int64_t idleCutoffMs, int64_t headCutoffMs) {
    const auto endIfSince = [](std::atomic<int64_t>& sinceMs, int64_t cutoffMs) {
        int64_t since = sinceMs.load();
        return since >= 0 && since <= cutoffMs && sinceMs.compare_exchange_strong(since, kEndedIdle);
    };
    if (!endIfSince(m_idleSinceMs, idleCutoffMs) && !endIfSince(m_headSinceMs, headCutoffMs)) {
        return false;
    }
    m_socket.Shutdown(); // the waiting receive returns at once, as if the client had closed
    return true;
}

bool RequestParserThread::WaitForFirstByte(char* buffer, size_t& filled) {
    // While nothing of a request has come the connection is idle; the receive ends by the socket's own
    // time-out, the header's (a separate wait would be one more system call per request).
    m_idleSinceMs.store(m_aggregator->GetClock().NowMs());
    int received = 0;
    try {
        if (m_socket.SetReceiveTimeout(std::max(m_timeouts.headerMs, 1)) ||
            m_socket.WaitReadable(m_timeouts.headerMs)) {
            received = m_socket.Receive(buffer, kHeaderLimit);
        }
    } catch (const socket_exception&) {
        received = 0; // closed, reset or timed out before a request: the connection ends quietly
    }
    m_idleSinceMs.store(kNotIdle);
    if (received <= 0) {
        return false;
    }
    filled = static_cast<size_t>(received);
    return true;
}

void RequestParserThread::CountIncompleteHead() {
    if (!m_places.Take(AddressState::Head)) {
        WriteRefusal(m_socket, Refusal::AddressBusy);
        throw std::runtime_error("Illegal request: too many incomplete requests from this address");
    }
}

int RequestParserThread::ReadHeaderBlock(char* buffer, size_t& filled) {
    filled = std::min(m_leftover.size(), kHeaderLimit);
    std::copy_n(m_leftover.data(), filled, buffer);
    m_leftover.clear();
    if (filled == 0 && !WaitForFirstByte(buffer, filled)) {
        return -1;
    }
    // The header's time counts from its first byte, however long the connection was idle before it.
    Clock& clock = m_aggregator->GetClock();
    const int64_t headStart = clock.NowMs();
    const int64_t deadline = headStart + m_timeouts.headerMs;
    int end = FindHeaderEnd(buffer, filled, filled);
    if (end < 0) {
        CountIncompleteHead();          // the first request's place was taken on acceptance
        m_headSinceMs.store(headStart); // for a crowded server's shorter time
    }
    while (end < 0) {
        if (filled >= kHeaderLimit) {
            throw std::runtime_error("Illegal request: header too long");
        }
        const int64_t remaining = deadline - clock.NowMs();
        const ConnectionPool::ClientWait wait;
        if (remaining <= 0 ||
            !m_socket.WaitReadable(static_cast<int>(std::min<int64_t>(remaining, INT32_MAX)))) {
            throw socket_exception::FromCode(Net::kErrTimedOut);
        }
        const int received = m_socket.Receive(buffer + filled, kHeaderLimit - filled);
        filled += static_cast<size_t>(received);
        end = FindHeaderEnd(buffer, filled, static_cast<size_t>(received));
    }
    if (m_headSinceMs.load(std::memory_order_relaxed) != kNotIdle) { // only this thread stores times
        m_headSinceMs.store(kNotIdle);
    }
    m_places.Give(AddressState::Head);
    return end;
}

bool RequestParserThread::ParseRequest(HttpRequest& request) {
    char buffer[kHeaderLimit];
    size_t filled = 0;
    int end = ReadHeaderBlock(buffer, filled);
    if (end < 0) {
        return false;
    }
    // The second "\r\n" of the separator and whatever followed it.
    std::string leftover(buffer + end + 2, filled - static_cast<size_t>(end) - 2);

    RequestHead head;
    ParseRequestHead(std::string_view(buffer, static_cast<size_t>(end)), head);
    const bool servableLine = head.fault == nullptr && !head.otherVersion;
    const bool pathTarget = !servableLine || TakeTarget(head);
    const char* const fault = head.fault;
    const bool otherVersion = head.otherVersion;
    const std::vector<std::string> repeated = std::move(head.repeatedNames);
    request.TakeHead(std::move(head));
    m_reusable = true;
    if (otherVersion) {
        Refuse(request, 505, "HTTP Version Not Supported", fault);
    }
    // A head that another reader could split into other lines, or a body length hidden in one, is refused
    // like a doubtful length.
    if (fault != nullptr) {
        Refuse(request, 400, "Bad Request", fault);
    }
    if (!pathTarget) {
        Refuse(request, 400, "Bad Request", "request target");
    }
    request.DecodeTarget();
    request.Log(LOG_DEBUG, "Get Method Parsed.");
    request.ParseAuthorization();
    request.SetExpectsContinue(ExpectsContinue(request.GetHeaders(), request.GetVersion()));

    const int64_t length = CheckBodyFraming(request, repeated);
    if (request.GetMethod() == kHttpPost) {
        ParsePostBody(request, leftover, length);
        return true;
    }
    if (length > 0) {
        m_reusable = false; // a body nobody reads would be taken for the next request
    } else {
        m_leftover = leftover.substr(2); // a request the client sent ahead of this one's answer
    }
    return true;
}

void RequestParserThread::Refuse(HttpRequest& request, int code, const char* reason, const char* why) {
    m_reusable = false;
    request.BeginResponse(code, reason);
    request.EndResponse();
    request.Flush();
    throw std::runtime_error(std::string("Illegal request: ") + why);
}

bool RequestParserThread::TakeTarget(RequestHead& head) {
    // Only a path names something here: the path is the target without its first character, taken for
    // its "/", so "Xpub/a" would name "pub/a" and "*" the root.
    std::string authority;
    if (!TakeOriginForm(head.uri, authority)) {
        return false;
    }
    if (!authority.empty()) {
        // An absolute target's host is the one meant, whatever the Host header says (RFC 9112 3.2.2).
        head.headers.insert_or_assign("HOST", std::move(authority));
    }
    return true;
}

int64_t RequestParserThread::CheckBodyFraming(HttpRequest& request,
                                              const std::vector<std::string>& repeated) {
    // Where the body ends must be beyond doubt: a proxy in front that reads the length another way would
    // take part of the body for a request of its own (or a request for part of a body). Such requests
    // are refused and their connection closed.
    if (FindField(request.GetHeaders(), "TRANSFER-ENCODING") != nullptr) {
        Refuse(request, 501, "Not Implemented", "transfer coding");
    }
    const std::string* text = FindField(request.GetHeaders(), "CONTENT-LENGTH");
    if (text == nullptr) {
        return -1;
    }
    int64_t length = 0;
    if (std::find(repeated.begin(), repeated.end(), "CONTENT-LENGTH") != repeated.end() ||
        !ParseContentLength(*text, length)) {
        Refuse(request, 400, "Bad Request", "bad Content-Length");
    }
    return length;
}

void RequestParserThread::ParsePostBody(HttpRequest& request, const std::string& leftover, int64_t length) {
    const std::string* type = FindField(request.GetHeaders(), "CONTENT-TYPE");
    if (type != nullptr && type->find("multipart") != std::string::npos) {
        size_t taken =
            request.SetupMultipart(GetMultipartBoundary(*type), leftover, std::max<int64_t>(length, 0));
        m_leftover = leftover.substr(taken);
        if (length < 0) {
            m_reusable = false;
        }
        return;
    }
    if (length < 0) {
        // Without a length the body is what came with the header block.
        m_reusable = false;
        std::string body = leftover.size() > 2 ? leftover.substr(2) : std::string();
        if (!body.empty()) {
            request.GetReporter().AddTransferredBytes(kDirectionUpload, body.size());
        }
        request.SetWholeForm(body);
    } else {
        KeepFormBody(request, leftover, length);
    }
    request.Log(LOG_DEBUG, "POST Method Parsed.");
}

void RequestParserThread::KeepFormBody(HttpRequest& request, const std::string& leftover, int64_t length) {
    if (length > kMaxFormBody) {
        Refuse(request, 413, "Request Entity Too Large", "form body too large");
    }
    const size_t need = static_cast<size_t>(length) + 2; // the kept "\r\n" comes first
    const size_t held = std::min(need, leftover.size());
    m_leftover = leftover.substr(held);
    std::string body = leftover.substr(2, held - 2);
    if (held == need) {
        // It all came with the header block (no more than the header's buffer): nothing is left to wait for.
        request.GetReporter().AddTransferredBytes(kDirectionUpload, body.size());
        request.SetWholeForm(body);
        return;
    }
    // The rest is read when the handler asks for it, once it has decided to serve the request.
    request.SetPendingForm(std::move(body), length);
}

} // namespace Vuxo
