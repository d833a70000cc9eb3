/*
 * Implements the outgoing HTTP client in two layers. BareHttpConnection owns the socket, the
 * cancel flag and the exchange's deadline; each send and receive waits at most NextWaitMs.
 * HttpConnection checks and builds the request text, then sends it and any multipart parts. It
 * leaves the response to m_response, which pulls bytes through Receive. A caller adds fields and
 * headers, calls Execute once, then calls Read until it returns 0; every failure path closes the
 * socket.
 */
#include "core/http_client/HttpConnection.h"

#include "core/file/PelkFile.h"
#include "core/net/SocketError.h"
#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"
#include "core/transfer/Clock.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace Vuxo {

namespace {

// The piece size of a file part; SendFileData allocates one buffer of this size per call and
// reuses it for every piece.
constexpr size_t kFilePiece = 65536;
constexpr const char* kCancelledText = "Request cancelled";

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Bytes that would end the request line or start another field.
bool IsUsableFieldName(std::string_view name) {
    // Names are written unencoded by EncodeFields and on header lines, so a name holding a
    // separator is refused rather than escaped.
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '&' || c == '=' || c == '#';
    });
}

// Only control bytes, space and DEL are refused; bytes of 0x80 and above pass unchanged.
bool IsUsableRequestTarget(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

} // namespace

// ---- HttpFormValue ----

HttpFormValue HttpFormValue::MakeFile(std::string path) {
    HttpFormValue value(std::move(path));
    value.isFile = true;
    return value;
}

std::string HttpFormValue::GetFileName() const {
    if (!isFile) {
        return text;
    }
    // A backslash is looked for only when the text holds no '/' at all: "C:\d/a\b.txt" gives
    // "a\b.txt".
    size_t separator = text.rfind('/');
    if (separator == std::string::npos) {
        separator = text.rfind('\\');
    }
    return separator == std::string::npos ? text : text.substr(separator + 1);
}

std::string HttpFormValue::GetFilePath() const {
    return isFile ? text : std::string();
}

// ---- BareHttpConnection ----

BareHttpConnection::BareHttpConnection() : m_clock(&SteadyClock::Instance()) {
    SocketStartup();
}

BareHttpConnection::~BareHttpConnection() {
    // Closing under the lock keeps it from overlapping a Shutdown by Cancel on another thread.
    MutexLock lock(m_cancelLock);
    m_socket.Close();
}

void BareHttpConnection::Cancel() {
    // The flag is set before the lock is taken, so Open either sees it when it creates the socket
    // or creates the socket before Cancel shuts it down.
    m_cancelled = true;
    m_wake.Signal();
    MutexLock lock(m_cancelLock);
    m_socket.Shutdown();
}

void BareHttpConnection::CloseConnection() {
    MutexLock lock(m_cancelLock);
    m_socket.Close();
}

void BareHttpConnection::SetTimeouts(int silenceMs, int exchangeMs) {
    // Values below 1 become 1, so no wait is ever zero or negative.
    m_silenceMs = std::max(silenceMs, 1);
    m_exchangeMs = std::max(exchangeMs, 1);
}

int BareHttpConnection::NextWaitMs() {
    // With m_endMs 30000 ms after Open and a silence of 15000: at 25000 ms the wait is 5000; at
    // 30000 ms it throws.
    const int64_t left = m_endMs - m_clock->NowMs();
    if (left <= 0) {
        throw socket_exception::FromCode(Net::kErrTimedOut);
    }
    return static_cast<int>(std::min<int64_t>(left, m_silenceMs));
}

bool BareHttpConnection::Open(const std::string& hostText) {
    // The deadline starts before the lookup, so a slow resolver uses up the exchange's time.
    m_endMs = m_clock->NowMs() + m_exchangeMs;
    std::string host;
    uint16_t port = 0;
    if (m_cancelled || !TCPSocket::ParseHostText(hostText, 80, host, port)) {
        return false;
    }
    int error = 0;
    const std::optional<uint32_t> address =
        Net::LookupIPv4(host, m_wake.GetHandle(), std::min(m_silenceMs, m_exchangeMs), error, m_lookup);
    if (!address) {
        return false;
    }
    {
        MutexLock lock(m_cancelLock);
        // m_cancelled is checked again under the lock; a Cancel that came after this check shuts
        // the new socket down.
        if (m_cancelled || !m_socket.Create()) {
            return false;
        }
    }
    try {
        // NextWaitMs may throw when the lookup used up the exchange's time; the flag test catches
        // a cancel that came as the connect finished.
        return OwnSocket().Connect(*address, port, NextWaitMs(), m_wake.GetHandle()) && !m_cancelled;
    } catch (const socket_exception&) {
        return false; // the lookup took the exchange's whole time
    }
}

void BareHttpConnection::ThrowIfCancelledElse(int errorCode) const {
    if (m_cancelled) {
        throw socket_exception(kCancelledText);
    }
    // A blocking socket reports its time-out as "would block".
    throw socket_exception::FromCode(errorCode == Net::kErrWouldBlock ? Net::kErrTimedOut : errorCode);
}

void BareHttpConnection::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const int wait = NextWaitMs();
        // The time-outs are set again before every send, so each wait shrinks as the exchange's
        // end nears.
        OwnSocket().SetTimeouts(wait, wait);
        const long sent = OwnSocket().SendRaw(bytes.data(), bytes.size(), 0);
        // The flag is checked even after a successful send, so bytes that got out after a Cancel
        // still end the exchange as cancelled.
        if (sent <= 0 || m_cancelled) {
            ThrowIfCancelledElse(sent == 0 ? Net::kErrShutdown : Net::LastError());
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

void BareHttpConnection::SendFileData(PelkFile& file, int64_t size) {
    std::vector<char> piece(kFilePiece);
    while (size > 0) {
        // For a size of 150000 the pieces are 65536, 65536 and 18928 bytes; a shorter read just
        // takes another turn.
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(size, kFilePiece));
        const size_t got = file.Read(piece.data(), wanted);
        if (got == 0) {
            throw std::runtime_error("File shrank while it was sent");
        }
        SendAll(std::string_view(piece.data(), got));
        size -= static_cast<int64_t>(got);
    }
}

long BareHttpConnection::Receive(char* buffer, size_t capacity) {
    const int wait = NextWaitMs();
    OwnSocket().SetTimeouts(wait, wait);
    const long got = OwnSocket().ReceiveRaw(buffer, capacity, 0);
    // 0, the peer's orderly close, is passed on to the reader as it is.
    if (got >= 0 && !m_cancelled) {
        return got;
    }
    const int error = Net::LastError();
    // Only a wait of the full silence allowance that timed out is reported as kIdle, leaving it to
    // the reader whether to keep waiting.
    if (!m_cancelled && error == Net::kErrWouldBlock && wait == m_silenceMs) {
        return kIdle;
    }
    // A wait cut short by the exchange's end is its time-out.
    ThrowIfCancelledElse(error);
}

// ---- HttpConnection ----

// One field of a multipart body: its delimiter and header lines, and its value's size (a file stays open
// from the length's count to its sending).
struct HttpConnection::Part {
    std::string head;
    std::unique_ptr<PelkFile> file;
    int64_t size = 0;
};

HttpConnection::HttpConnection(int method, std::string_view url) : m_method(method) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) == kScheme) {
        url.remove_prefix(kScheme.size());
    }
    const size_t slash = url.find('/');
    m_host = std::string(url.substr(0, slash));
    m_path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

HttpConnection::~HttpConnection() = default;

// Fields are sorted by the method given at construction; an unknown method sends them to the body,
// and Execute refuses it.
void HttpConnection::AddField(std::string name, HttpFormValue value) {
    (m_method == kHttpClientGet ? m_queryFields : m_bodyFields)
        .push_back({std::move(name), std::move(value)});
}

void HttpConnection::AddHeader(std::string name, std::string value) {
    m_headers.emplace_back(std::move(name), std::move(value));
}

bool HttpConnection::IsWritable() const {
    if (m_host.empty() || !IsUsableRequestTarget(m_host) || !IsUsableRequestTarget(m_path)) {
        return false;
    }
    for (const auto& [name, value] : m_headers) {
        // A header value is checked only for CR and LF; a name may also hold no ':'.
        if (!IsUsableFieldName(name) || name.find(':') != std::string::npos || HasLineBreak(value)) {
            return false;
        }
    }
    for (const std::vector<Field>* fields : {&m_queryFields, &m_bodyFields}) {
        for (const Field& field : *fields) {
            if (!IsUsableFieldName(field.name)) {
                return false;
            }
        }
    }
    // A multipart field name and file name go between double quotes on a header line.
    return m_method != kHttpClientPostMultipart ||
           std::none_of(m_bodyFields.begin(), m_bodyFields.end(), [](const Field& field) {
               return field.name.find('"') != std::string::npos ||
                      field.value.GetFileName().find_first_of("\"\r\n") != std::string::npos;
           });
}

// Values go through GetFileName: a text is itself, and a file value contributes only its name.
// Example: ("a", "x y") adds "a=" followed by UrlEncode("x y").
std::string HttpConnection::EncodeFields(const std::vector<Field>& fields) const {
    std::string text;
    for (const Field& field : fields) {
        if (!text.empty()) {
            text += '&';
        }
        text += field.name;
        text += '=';
        text += UrlEncode(field.value.GetFileName());
    }
    return text;
}

std::string HttpConnection::MakeBoundary() {
    // Dashes, then 5 to 14 random letters: 20 to 29 characters.
    std::mt19937 random{std::random_device{}()};
    const auto pick = [&random](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    // length is 20 to 29 and letters is 5 to 14, filled from the end back: with 23 and 7 there are
    // 16 dashes, then 7 letters.
    const int length = pick(10) + 20;
    const int letters = pick(10) + 5;
    std::string boundary(static_cast<size_t>(length), '-');
    for (int i = 1; i <= letters; ++i) {
        const char base = pick(2) == 1 ? 'a' : 'A';
        boundary[static_cast<size_t>(length - i)] = static_cast<char>(base + pick(26));
    }
    return boundary;
}

std::string HttpConnection::BuildRequest(std::vector<Part>& parts) {
    if (!m_queryFields.empty()) {
        // The query joins an existing one with '&'; the fields are cleared so a later build does
        // not append them again.
        m_path += m_path.find('?') == std::string::npos ? '?' : '&';
        m_path += EncodeFields(m_queryFields);
        m_queryFields.clear();
    }
    std::string request = (m_method == kHttpClientGet ? "GET " : "POST ") + m_path + " HTTP/1.1\r\n";
    for (const auto& [name, value] : m_headers) {
        request.append(name).append(": ").append(value).append("\r\n");
    }
    // Host and Connection follow the caller's headers.
    request += "Host: " + m_host + "\r\nConnection: close\r\n";
    if (m_method == kHttpClientGet) {
        return request + "\r\n";
    }
    if (m_method == kHttpClientPostForm) {
        const std::string body = EncodeFields(m_bodyFields);
        return request + "Content-Length: " + std::to_string(body.size()) +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
    }
    // Multipart. The files are opened now and their sizes taken once, for the length and for the sending.
    // The blank line that ends the header block is the "\r\n" the body begins with, so it is not counted.
    m_boundary = MakeBoundary();
    // With no fields the length is -2 + the closing delimiter's size, whose leading "\r\n" then
    // serves as the blank line.
    int64_t length = -2;
    for (const Field& field : m_bodyFields) {
        Part part;
        part.head = "\r\n--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + field.name + "\"";
        if (field.value.isFile) {
            part.head +=
                "; filename=\"" + field.value.GetFileName() + "\"\r\nContent-Type: application/octet-stream";
            // The file is kept open in its Part, so SendFileData sends from the same file whose
            // size went into the length.
            part.file = std::make_unique<PelkFile>(field.value.GetFilePath(), PelkFile::ModeRead, false);
            if (!part.file->IsOpen()) {
                throw std::runtime_error("Cannot open file");
            }
            part.size = part.file->GetSize();
        } else {
            part.size = static_cast<int64_t>(field.value.text.size());
        }
        part.head += "\r\n\r\n";
        length += static_cast<int64_t>(part.head.size()) + part.size;
        parts.push_back(std::move(part));
    }
    length += static_cast<int64_t>(ClosingDelimiter().size());
    // The header block ends without a blank line; the first "\r\n" that SendMultipart sends
    // supplies it.
    return request + "Content-Length: " + std::to_string(length) +
           "\r\nContent-Type: multipart/form-data; boundary=" + m_boundary + "\r\n";
}

std::string HttpConnection::ClosingDelimiter() const {
    return "\r\n--" + m_boundary + "--\r\n";
}

void HttpConnection::SendMultipart(std::vector<Part>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        // Part i belongs to m_bodyFields[i], since BuildRequest pushed one part per field in
        // order.
        if (parts[i].file != nullptr) {
            SendAll(parts[i].head);
            SendFileData(*parts[i].file, parts[i].size);
        } else {
            SendAll(parts[i].head + m_bodyFields[i].value.text);
        }
    }
    SendAll(ClosingDelimiter());
}

int HttpConnection::Execute() {
    if (m_method < kHttpClientGet || m_method > kHttpClientPostMultipart || !IsWritable()) {
        return -1;
    }
    std::vector<Part> parts;
    // The request is built before connecting, so a file part that cannot be opened throws before
    // any connection is made.
    const std::string request = BuildRequest(parts);
    if (!Open(m_host)) {
        CloseConnection();
        return -1;
    }
    try {
        SendAll(request);
        if (m_method == kHttpClientPostMultipart) {
            SendMultipart(parts);
        }
        return m_response.ReadHead();
    } catch (const std::exception&) {
        CloseConnection();
        if (IsCancelled()) {
            return -1;
        }
        throw;
    }
}

unsigned HttpConnection::Read(char* buffer, unsigned size) {
    try {
        const unsigned got = m_response.Read(buffer, size);
        // A Read of size 0 returns 0 without closing; only 0 asked for bytes marks the body's end.
        if (got == 0 && size > 0) {
            CloseConnection();
        }
        return got;
    } catch (const std::exception&) {
        CloseConnection();
        throw;
    }
}

std::string HttpConnection::GetResponseHeader(std::string_view name) const {
    return m_response.GetHeader(name);
}

} // namespace Vuxo
