// Responses over real connections to a running web server: the bytes on the wire for each way a
// processor may answer, kept connections, pipelined and half-read requests, files, HEAD and chunked bodies.
#include "HttpTestSupport.h"
#include "fixtures/support/PolicyLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

namespace Vuxo {
namespace {

using namespace Testing;
using Fixtures::WithPolicyLines;

const std::string kGet = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

// The exact bytes of a response for the call orders a processor may use.
TEST(HttpResponse, BytesOnTheWire) {
    // The exact bytes the first two rows must both produce, although they call Write and
    // EndResponse in opposite orders.
    const std::string abc = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection:close\r\n\r\nabc";
    struct Row {
        const char* what;
        std::function<void(HttpRequest&)> respond;
        std::string expected;
    };
    // Each row gets a fresh handler and server, and one request. The row's text is passed through
    // WithPolicyLines before it is compared with everything read up to the close.
    const Row rows[] = {
        {"write ends the header block",
         [](HttpRequest& r) {
             r.BeginResponse(200, "OK");
             r.SendHeader("Content-Type", "text/html");
             r.Write("abc");
             r.EndResponse();
             // A second EndResponse must add nothing: the expected text ends with "abc".
             r.EndResponse();
         },
         abc},
        {"end first, then writes",
         [](HttpRequest& r) {
             r.BeginResponse(200, "OK");
             r.SendHeader("Content-Type", "text/html");
             r.EndResponse();
             // Body writes after EndResponse still land as body. "ab" followed by "c" gives the
             // same bytes as the first row, using both the pointer and the string_view overloads.
             r.Write("ab");
             r.Write(std::string_view("c"));
         },
         abc},
        {"end twice without a write",
         [](HttpRequest& r) {
             // No Content-Type and no body, so the header block is only the status line,
             // Connection:close and the blank line.
             r.BeginResponse(404, "Not Found");
             r.EndResponse();
             r.EndResponse();
         },
         "HTTP/1.1 404 Not Found\r\nConnection:close\r\n\r\n"},
        {"no response at all", [](HttpRequest&) {}, ""},
        {"status line and headers stay one line each",
         [](HttpRequest& r) {
             // CR and LF are dropped from the reason and from header values, and the other
             // characters are kept. "Found\r\nX-Injected: 1" becomes the single status line
             // "HTTP/1.1 302 FoundX-Injected: 1".
             r.BeginResponse(302, "Found\r\nX-Injected: 1");
             r.SendHeader("Location", "/a\r\n\r\n<script>");
             r.SendHeader("X-Long", std::string(300, 'r')); // longer than any fixed line buffer
             r.EndResponse();
         },
         "HTTP/1.1 302 FoundX-Injected: 1\r\nLocation: /a<script>\r\nX-Long: " + std::string(300, 'r') +
             "\r\nConnection:close\r\n\r\n"},
    };
    for (const auto& row : rows) {
        FunctionHandler handler(row.respond);
        RunningServer s(handler);
        EXPECT_EQ(Exchange(s.Port(), kGet), WithPolicyLines(row.expected)) << row.what;
        // Exactly one handler call per connection, even for the row that sends nothing.
        EXPECT_EQ(handler.calls.load(), 1) << row.what;
    }
}

TEST(HttpResponse, KeepAliveServesTwoRequestsOnOneConnection) {
    FunctionHandler handler([](HttpRequest& r) {
        // GetPath gives the path without its leading slash, so "/first" compares equal to "first".
        bool keep = r.GetPath() == "first";
        r.BeginResponse(200, "OK");
        // A length of 2 matches each body, "k1" and "c2", so the client can tell where the first
        // answer ends on a connection that stays open.
        r.SendHeader("Content-Length", "2");
        if (keep) {
            r.SetKeepAlive();
        }
        r.Write(keep ? "k1" : "c2");
        r.EndResponse();
    });
    RunningServer s(handler);
    TCPSocket client;
    Connect(client, s.Port());
    SendText(client, "GET /first HTTP/1.1\r\n\r\n");
    const std::string first = WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nk1");
    // Only the first answer's size is read: the connection is kept, so reading until closed would
    // wait for the timeout.
    EXPECT_EQ(ReadExactly(client, first.size()), first);
    SendText(client, "GET /second HTTP/1.1\r\n\r\n");
    // The second answer never called SetKeepAlive, so it carries Connection:close and the server
    // ends the stream.
    EXPECT_EQ(ReadUntilClosed(client),
              WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection:close\r\n\r\nc2"));
    EXPECT_EQ(handler.calls.load(), 2);
}

TEST(HttpResponse, RequestsSentAheadAreAnsweredInTurn) {
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        // Content-Length is the path's size: "bb" gives 2 and "last" gives 4. There is no
        // EndResponse, so returning from the handler completes the answer.
        r.SendHeader("Content-Length", std::to_string(r.GetPath().size()));
        if (r.GetPath() != "last") {
            r.SetKeepAlive();
        }
        r.Write(r.GetPath());
    });
    RunningServer s(handler);
    std::string answer =
        Exchange(s.Port(), "GET /a HTTP/1.1\r\n\r\nGET /bb HTTP/1.1\r\n\r\nGET /last HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer,
              WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na") +
                  WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nbb") +
                  WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection:close\r\n\r\nlast"));
}

TEST(HttpResponse, AClientThatSaysItClosesGetsTheEndOfTheStream) {
    // The handler asks to keep every connection; the client's word decides.
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.SendHeader("Content-Length", "1");
        r.SetKeepAlive();
        r.Write("x");
    });
    RunningServer s(handler);
    const std::string closing =
        WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection:close\r\n\r\nx");
    // Whole-token matching that ignores case and whitespace, so "connection: Upgrade ,\tClose"
    // closes. HTTP/1.0 closes even when it asks for keep-alive.
    for (const char* request :
         {"GET /a HTTP/1.1\r\nConnection: close\r\n\r\n",
          "GET /a HTTP/1.1\r\nconnection: Upgrade ,\tClose\r\n\r\n", "GET /a HTTP/1.0\r\n\r\n",
          "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Exchange(s.Port(), request), closing); // Exchange reads until the server closes
    }
    // Other tokens keep the connection: a second request is answered on it.
    const std::string kept = WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    TCPSocket client;
    Connect(client, s.Port());
    // "closed" is not the token "close", so this connection stays open for the next request.
    SendText(client, "GET /a HTTP/1.1\r\nConnection: keep-alive, closed\r\n\r\n");
    EXPECT_EQ(ReadExactly(client, kept.size()), kept);
    SendText(client, "GET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(client), closing);
}

TEST(HttpResponse, ARequestWithAnUnreadBodyIsNotFollowedByAnother) {
    FunctionHandler handler([](HttpRequest& r) {
        r.SetKeepAlive();
        r.BeginResponse(200, "OK");
        r.SendHeader("Content-Length", "0");
        r.EndResponse();
    });
    RunningServer s(handler);
    // The body "GET / HTTP/1.1..." must not be served as a request of its own.
    std::string answer = Exchange(s.Port(), "PUT /x HTTP/1.1\r\nContent-Length: 27\r\n\r\n" + kGet);
    // The answer keeps no Connection:close line, yet the server ends the connection instead of
    // parsing the unread body as a request.
    EXPECT_EQ(answer, WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(handler.calls.load(), 1);
}

TEST(HttpResponse, LargeBodyArrivesWholeAndEveryByteIsCounted) {
    const size_t size = 1024 * 1024 + 7;
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Each byte comes from its index, so a dropped, repeated or reordered range differs from
        // the original.
        body[i] = static_cast<char>(i * 131 + i / 977);
    }
    FunctionHandler handler([&](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.SendHeader("Content-Length", std::to_string(size));
        size_t pos = 0;
        size_t step = 1;
        while (pos < size) { // small and large writes mixed
            size_t n = std::min(step, size - pos);
            r.Write(body.data() + pos, n);
            pos += n;
            // Steps go 1, 4, 13, 40, 121 and onwards, so the writes range from one byte to far
            // more than is left. The last write is clipped to size - pos.
            step = step * 3 + 1;
        }
        r.EndResponse();
    });
    CountingAggregator counter;
    RunningServer s(handler, &counter);
    std::string answer = Exchange(s.Port(), kGet);
    const std::string head = WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                             "\r\nConnection:close\r\n\r\n");
    ASSERT_EQ(answer.size(), head.size() + size);
    EXPECT_EQ(answer.substr(0, head.size()), head);
    EXPECT_TRUE(answer.substr(head.size()) == body);
    // The server is stopped before the counters are read, so every transfer report for the
    // connection has been made.
    s.server.Stop();
    // Download counts header and body together. The request bytes are expected to add nothing to
    // upload.
    EXPECT_EQ(counter.bytes[kDirectionDownload].load(), head.size() + size);
    EXPECT_EQ(counter.bytes[kDirectionUpload].load(), 0u);
}

TEST(HttpResponse, FileRangeGoesStraightFromTheFile) {
    std::string content(300000, '\0');
    std::mt19937 rng(5);
    for (auto& c : content) {
        c = static_cast<char>(rng());
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose); // a real file, removed at close
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
    ASSERT_EQ(std::fflush(file.get()), 0);
    const int fd = ::fileno(file.get());
    // At offset 250000 only 50000 of the 200000 bytes exist, so substr clips the expected body to
    // 50000.
    for (int64_t offset : {1000, 250000}) { // 200000 bytes: the second runs past the end of the file
        FunctionHandler handler([&](HttpRequest& r) {
            r.BeginResponse(206, "Partial Content");
            r.SendHeader("Content-Length", "200000");
            // There is no EndResponse: the handler's return ends the answer after the file data.
            r.SendFileData(fd, offset, 200000);
        });
        Fixtures::TraceLog log;
        CountingAggregator counter;
        RunningServer s(handler, &counter);
        std::string answer = Exchange(s.Port(), kGet);
        s.server.Stop();
        const std::string head = WithPolicyLines(
            "HTTP/1.1 206 Partial Content\r\nContent-Length: 200000\r\nConnection:close\r\n\r\n");
        const std::string expected = head + content.substr(static_cast<size_t>(offset), 200000);
        EXPECT_TRUE(answer == expected) << offset;
        EXPECT_EQ(counter.bytes[kDirectionDownload].load(), expected.size());
        // With offset 1000 the answer is whole and no exception may be traced. With offset 250000
        // it is short and one must be.
        EXPECT_EQ(log.Contains("Exception: "), expected.size() < head.size() + 200000)
            << "a file that ends early must not end its response quietly";
    }
}

TEST(HttpResponse, AHeadAnswerEndsWithItsHeaderBlockAndKeepsTheConnection) {
    std::string content(100000, 'f');
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
    ASSERT_EQ(std::fflush(file.get()), 0);
    const int fd = ::fileno(file.get());
    FunctionHandler handler([&](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        // 3 bytes of "abc" plus 100000 from the file gives the announced 100003.
        r.SendHeader("Content-Length", std::to_string(3 + content.size()));
        r.SetKeepAlive();
        r.Write("abc");
        r.SendFileData(fd, 0, static_cast<int64_t>(content.size()));
        r.EndResponse();
    });
    RunningServer s(handler);
    const std::string head = WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 100003\r\n\r\n");
    TCPSocket client;
    Connect(client, s.Port());
    // HEAD and GET are pipelined. The HEAD answer must stop after its header block and keep the
    // connection, and the GET, which asks to close, gets the full body.
    SendText(client, "HEAD /a HTTP/1.1\r\n\r\nGET /a HTTP/1.1\r\nConnection: close\r\n\r\n");
    const std::string answer = ReadUntilClosed(client);
    const std::string closing =
        WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 100003\r\nConnection:close\r\n\r\nabc");
    EXPECT_EQ(answer.substr(0, head.size() + closing.size()), head + closing);
    // The file part arrives after "abc" and must match byte for byte.
    EXPECT_TRUE(answer.substr(head.size() + closing.size()) == content);
    EXPECT_EQ(handler.calls.load(), 2);
}

TEST(HttpResponse, AChunkedBodyArrivesWholeAndKeepsTheConnection) {
    // Small writes and one larger than a gathered send, as a page that streams makes them.
    std::string content;
    for (int i = 0; i < 3000; ++i) {
        content += "row " + std::to_string(i) + "\n";
    }
    content += std::string(40000, 'x');
    FunctionHandler handler([&](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.SetKeepAlive();
        r.SetChunked();
        const size_t small = 20000;
        // 20000 bytes in 9-byte writes. 9 × 2222 = 19998, so the last of these writes is 2 bytes.
        // The remainder then goes in one write.
        for (size_t at = 0; at < small; at += 9) {
            r.Write(content.data() + at, std::min<size_t>(9, small - at));
        }
        r.Write(content.data() + small, content.size() - small);
        r.EndResponse();
    });
    RunningServer s(handler);
    // Three answers are expected: HEAD with no body, a kept GET with a chunked body, then a
    // closing GET.
    const std::string answer = Exchange(s.Port(), "HEAD /a HTTP/1.1\r\n\r\nGET /a HTTP/1.1\r\n\r\n"
                                                  "GET /a HTTP/1.1\r\nConnection: close\r\n\r\n");
    const std::string head = WithPolicyLines("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string closing =
        WithPolicyLines("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection:close\r\n\r\n");
    // The HEAD answer's head is immediately followed by the kept GET's head.
    ASSERT_EQ(answer.compare(0, 2 * head.size(), head + head), 0) << answer.substr(0, 200); // HEAD: no body
    size_t at = 2 * head.size();
    bool whole = false;
    // DecodeChunks moves `at` past the zero-size chunk and sets `whole` only when that chunk was
    // reached.
    EXPECT_TRUE(DecodeChunks(answer, at, whole) == content);
    EXPECT_TRUE(whole);
    ASSERT_EQ(answer.compare(at, closing.size(), closing), 0);
    at += closing.size();
    EXPECT_TRUE(DecodeChunks(answer, at, whole) == content);
    EXPECT_TRUE(whole);
    // Nothing may follow the closing answer's final chunk.
    EXPECT_EQ(at, answer.size());
    // The HEAD request also runs the handler, so there are three calls.
    EXPECT_EQ(handler.calls.load(), 3);
}

} // namespace
} // namespace Vuxo
