// Requests read over real connections to a running web server: what reaches the handler, the continue
// answer, form and multipart bodies, the limits on header blocks and bodies, the header time-out, and the
// request's log line.
#include "HttpTestSupport.h"
#include "fixtures/support/PolicyLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace Vuxo {
namespace {

using namespace Testing;
using Fixtures::WithPolicyLines;

// With Expect: 100-Continue, the interim 100 answer is sent only once the handler asks for the
// body through ReceiveForm. The first request reads its body and keeps the connection open. The
// second is answered from its head alone; its 3 body bytes are never sent.
TEST(HttpRequestParsing, ABodyIsAskedForWithContinueOnlyWhenItWillBeRead) {
    FunctionHandler handler([](HttpRequest& r) {
        const bool read = r.GetPath() == "read";
        if (read) {
            ASSERT_TRUE(r.ReceiveForm());
        }
        r.BeginResponse(read ? 200 : 403, read ? "OK" : "Forbidden");
        r.SendHeader("Content-Length", "1");
        r.SetKeepAlive();
        r.Write(read ? r.GetForm().at("a") : "-");
    });
    RunningServer s(handler);
    const std::string head = " HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n";
    TCPSocket client;
    Connect(client, s.Port());
    SendText(client, "POST /read" + head);
    const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(ReadExactly(client, goOn.size()), goOn) << "before the body was sent";
    SendText(client, "a=7");
    const std::string served = WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n7");
    EXPECT_EQ(ReadExactly(client, served.size()), served);
    // Refused from its header: the final answer at once, and the unsent body is never waited for.
    SendText(client, "POST /refuse" + head);
    // The refusal carries Connection:close although the handler called SetKeepAlive, and the
    // server then closes the connection.
    EXPECT_EQ(ReadUntilClosed(client),
              WithPolicyLines("HTTP/1.1 403 Forbidden\r\nContent-Length: 1\r\nConnection:close\r\n\r\n-"));
}

// Sends one GET with Basic credentials and checks both what the handler sees and what the
// aggregator was told.
TEST(HttpRequestParsing, RequestFieldsReachTheHandlerAndTheTransferStatus) {
    HttpFieldMap query;
    std::string path, uri, user, method;
    int methodNumber = -1;
    bool credentialsOk = false, wrongCase = true;
    FunctionHandler handler([&](HttpRequest& r) {
        query = r.GetQuery();
        path = r.GetPath();
        uri = r.GetUri();
        method = r.GetMethodWord();
        methodNumber = r.GetMethod();
        user = r.GetUserName();
        // The password itself contains a colon, so only the first colon of the decoded pair
        // separates user from password. The user name is compared with case, as the failing "AL"
        // check shows.
        credentialsOk = r.CheckCredentials("al", "pa:ss");
        wrongCase = r.CheckCredentials("AL", "pa:ss");
    });
    // The test reads the last request, address and user from CountingAggregator, along with its
    // byte and unregistration counts.
    CountingAggregator counter;
    RunningServer s(handler, &counter);
    // "al:pa:ss" in Base64
    Exchange(s.Port(),
             "GET /a%20b/c+d?x=1&y=%41&x=2&&z HTTP/1.1\r\nAuthorization: basic YWw6cGE6c3M=\r\n\r\n");
    s.server.Stop();
    EXPECT_EQ(method, "GET");
    EXPECT_EQ(methodNumber, kHttpGet);
    EXPECT_EQ(path, "a b/c+d");
    EXPECT_EQ(query, (HttpFieldMap{{"x", "1"}, {"y", "A"}, {"z", ""}}));
    EXPECT_EQ(user, "al");
    EXPECT_TRUE(credentialsOk);
    EXPECT_FALSE(wrongCase);
    // The status text is fully decoded, with escapes and '+' both turned into characters, unlike
    // GetPath, which keeps '+'. The query is kept whole, repeated x included.
    EXPECT_EQ(counter.lastRequest, "/a b/c d?x=1&y=A&x=2&&z");
    EXPECT_EQ(counter.lastAddress, "127.0.0.1");
    EXPECT_EQ(counter.lastUser, "al");
    EXPECT_GE(counter.unregistered.load(), 1) << "the request's transfer leaves the aggregator";
}

// The handler gets path and query from the absolute target, GetUri reduces it to origin form with
// its escapes, and the target's host:port replaces the Host header in the handler's map.
TEST(HttpRequestParsing, AnAbsoluteTargetGivesItsPathAndItsHostOverTheHostHeader) {
    std::string path, uri, host;
    HttpFieldMap query;
    FunctionHandler handler([&](HttpRequest& r) {
        path = r.GetPath();
        uri = r.GetUri();
        query = r.GetQuery();
        host = r.GetHeaders().at("HOST");
    });
    RunningServer s(handler);
    Exchange(s.Port(), "GET http://target.example:81/a%20b?x=1 HTTP/1.1\r\nHost: other\r\n\r\n");
    s.server.Stop();
    EXPECT_EQ(path, "a b");
    EXPECT_EQ(uri, "/a%20b?x=1");
    EXPECT_EQ(query, (HttpFieldMap{{"x", "1"}}));
    EXPECT_EQ(host, "target.example:81");
}

TEST(HttpRequestParsing, FormBodiesWhateverTheirSegments) {
    // Handed over under a lock: the answer's end on the socket orders the connection thread's writes
    // before the test's reads, but the race detector does not see through sockets.
    std::mutex formLock;
    HttpFieldMap form;
    FunctionHandler handler([&](HttpRequest& r) {
        EXPECT_TRUE(r.ReceiveForm());
        std::lock_guard lock(formLock);
        form = r.GetForm();
    });
    auto received = [&] {
        std::lock_guard lock(formLock);
        return form;
    };
    CountingAggregator counter;
    RunningServer s(handler, &counter);
    const std::string body = "a=1&b&c=%41+b&long=" + std::string(100000, 'v');
    const std::string head = "POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    TCPSocket client;
    Connect(client, s.Port());
    // The body arrives in three pieces: 3 bytes with the head, then all but the last byte, then
    // the last byte.
    SendText(client, head + body.substr(0, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the pieces arrive apart
    SendText(client, body.substr(3, body.size() - 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SendText(client, body.substr(body.size() - 1));
    ReadUntilClosed(client);
    s.server.Stop();
    EXPECT_EQ(form.size(), 4u);
    EXPECT_EQ(form["a"], "1");
    EXPECT_EQ(form["b"], "");
    EXPECT_EQ(form["c"], "A b");
    EXPECT_EQ(form["long"], std::string(100000, 'v'));
    // The aggregator counts only the body as upload, not the head.
    EXPECT_EQ(counter.bytes[kDirectionUpload].load(), body.size());

    // Without Content-Length only what came with the header block is the body.
    form.clear();
    RunningServer s2(handler);
    Exchange(s2.Port(), "POST / HTTP/1.1\r\nContent-Type: text/plain\r\n\r\na=1&b");
    // received() reads the form under the same lock the handler wrote it under.
    EXPECT_EQ(received(), (HttpFieldMap{{"a", "1"}, {"b", ""}}));

    // Names and values are trimmed: a body that ends in CR LF leaves no line end in its last value.
    const std::string padded = "n=%20x%20& v = y \t&last=z\r\n";
    Exchange(s2.Port(),
             "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(padded.size()) + "\r\n\r\n" + padded);
    EXPECT_EQ(received(), (HttpFieldMap{{"n", " x "}, {"v", "y"}, {"last", "z"}}));
}

// Each framing below is answered without running the handler, and the connection is closed. Any
// Transfer-Encoding gets 501. A repeated, signed, hex, blank-split or empty Content-Length gets
// 400, as does a length hidden behind a blank before the colon, a folded line, or a bare CR or LF.
TEST(HttpRequestParsing, ABodyWhoseLengthIsInDoubtIsRefusedAndEndsTheConnection) {
    FunctionHandler handler([](HttpRequest& r) {
        r.ReceiveForm();
        r.BeginResponse(200, "OK");
        r.SendHeader("Content-Length", "0");
        r.SetKeepAlive();
        r.EndResponse();
    });
    Fixtures::TraceLog log;
    RunningServer s(handler);
    const std::string hidden = "GET /hidden HTTP/1.1\r\n\r\n";
    const struct {
        const char* framing;
        const char* answer;
    } cases[] = {
        {"Transfer-Encoding: chunked\r\n", "HTTP/1.1 501 Not Implemented\r\nConnection:close\r\n\r\n"},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
         "HTTP/1.1 501 Not Implemented\r\nConnection:close\r\n\r\n"},
        {"Content-Length: 0\r\ncontent-length: 27\r\n",
         "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length: 27\r\nContent-Length: 27\r\n",
         "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length: -27\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length: 0x1b\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length: +27\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length: 2 7\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"Content-Length:\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        // A length that a reader in front may not see as one: it would take the hidden request for
        // another (24 bytes, the hidden one's size, so that a server taking the length swallows it).
        {"Content-Length : 24\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"X: a\r\n Content-Length: 24\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"X: a\nContent-Length: 24\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
        {"X: a\rContent-Length: 24\r\n", "HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n"},
    };
    // Each case is sent with both methods, and the answers must match either way.
    for (const char* method : {"POST", "GET"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.framing);
            // The hidden request is what a front end reading the length the other way would see next.
            EXPECT_EQ(
                Exchange(s.Port(), std::string(method) + " / HTTP/1.1\r\n" + c.framing + "\r\n" + hidden),
                WithPolicyLines(c.answer));
        }
    }
    EXPECT_EQ(handler.calls.load(), 0) << "neither the request nor the one hidden in its body is served";
    // The transfer-coding refusal is written to the log as an exception line.
    EXPECT_TRUE(log.WaitFor("Exception: Illegal request: transfer coding"));
    // A plain length frames the body, and the connection goes on after it.
    EXPECT_EQ(Exchange(s.Port(), "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1GET /next HTTP/1.1\r\n"
                                 "Connection: close\r\n\r\n"),
              WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") +
                  WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection:close\r\n\r\n"));
}

// Only "method SP target SP HTTP/1.x" with single spaces is served. A wrong shape, lower-case http
// or HTTP/1.10 gets 400; HTTP/2.0 and HTTP/9 get 505. Either way the connection closes, so the
// trailing GET /next is never answered.
TEST(HttpRequestParsing, ARequestLineOtherThanMethodTargetHttp1xIsRefusedAndEndsTheConnection) {
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.SendHeader("Content-Length", "0");
        r.SetKeepAlive();
        r.EndResponse();
    });
    RunningServer s(handler);
    const std::string badRequest = WithPolicyLines("HTTP/1.1 400 Bad Request\r\nConnection:close\r\n\r\n");
    const std::string otherVersion =
        WithPolicyLines("HTTP/1.1 505 HTTP Version Not Supported\r\nConnection:close\r\n\r\n");
    const struct {
        const char* line;
        const std::string& answer;
    } cases[] = {
        {"GET /x HTTP/1.1 X-Extra: 1", badRequest},
        {"GET /x", badRequest},
        {"GET /x FOO/9", badRequest},
        {"GET  /x HTTP/1.1", badRequest},
        {"GET /x HTTP/1.1 ", badRequest},
        {"GET /x http/1.1", badRequest},
        {"GET /x HTTP/1.10", badRequest},
        {"GET /x HTTP/2.0", otherVersion},
        {"GET /x HTTP/9", otherVersion},
    };
    for (const auto& c : cases) {
        // The request after it would be served on a connection that went on.
        EXPECT_EQ(Exchange(s.Port(), std::string(c.line) + "\r\nHost: a\r\n\r\nGET /next HTTP/1.1\r\n\r\n"),
                  c.answer)
            << c.line;
    }
    EXPECT_EQ(handler.calls.load(), 0);
    // An HTTP/1.0 request is served, and the answer is still written as HTTP/1.1.
    EXPECT_EQ(Exchange(s.Port(), "GET /x HTTP/1.0\r\nConnection: close\r\n\r\n"),
              WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection:close\r\n\r\n"));
}

// A Content-Length one above kMaxFormBody is refused with 413 from the head alone. The handler
// never runs, and only 3 body bytes are ever sent.
TEST(HttpRequestParsing, OversizedFormBodyIsRefusedWithoutReadingIt) {
    FunctionHandler handler([](HttpRequest&) { FAIL() << "the handler must not run"; });
    Fixtures::TraceLog log;
    RunningServer s(handler);
    std::string answer =
        Exchange(s.Port(), "POST / HTTP/1.1\r\nContent-Length: " +
                               std::to_string(RequestParserThread::kMaxFormBody + 1) + "\r\n\r\na=1");
    EXPECT_EQ(answer, WithPolicyLines("HTTP/1.1 413 Request Entity Too Large\r\nConnection:close\r\n\r\n"));
    EXPECT_TRUE(log.WaitFor("Exception: Illegal request: form body too large"));
}

// A block of exactly kHeaderLimit bytes, separator included, is served. The padding is the limit
// minus the 19-byte start and the 4 bytes of CR LF CR LF.
TEST(HttpRequestParsing, HeaderBlockSizeLimit) {
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.EndResponse();
    });
    Fixtures::TraceLog log;
    RunningServer s(handler);

    std::string exact = "GET / HTTP/1.1\r\nX: ";
    exact += std::string(RequestParserThread::kHeaderLimit - exact.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), RequestParserThread::kHeaderLimit);
    EXPECT_EQ(Exchange(s.Port(), exact), WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\n"));

    // kHeaderLimit bytes with no separator close the connection without any answer, and the
    // handler count stays at the one request served above.
    EXPECT_EQ(Exchange(s.Port(), std::string(RequestParserThread::kHeaderLimit, 'j')), "");
    EXPECT_TRUE(log.WaitFor("Exception: Illegal request: header too long"));
    EXPECT_EQ(handler.calls.load(), 1);
}

// Here the header time is 300 ms. A byte goes out every 10 ms, so no single receive waits long,
// yet the connection must close within the loop's 2000 rounds without an answer.
TEST(HttpRequestParsing, AHeaderThatDripsInForeverIsCutOff) {
    FunctionHandler handler([](HttpRequest&) {});
    WebServer server;
    server.SetHandler(&handler);
    server.SetTimeouts(ConnectionTimeouts{60000, 300});
    ASSERT_TRUE(server.Start(0));
    TCPSocket client;
    Connect(client, static_cast<uint16_t>(server.GetPort()));
    const std::string start = "GET / HTTP/1.1\r\nX: ";
    SendText(client, start);
    bool closed = false;
    std::string received;
    for (int i = 0; i < 2000 && !closed; ++i) { // a byte every 10 ms: each receive is far within its time-out
        try {
            SendText(client, "a");
            if (client.WaitReadable(10)) {
                received = ReadUntilClosed(client);
                closed = true;
            }
        } catch (const socket_exception&) {
            closed = true;
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(received, "");
    EXPECT_EQ(handler.calls.load(), 0);
}

// The header time is 2000 ms. The client idles 1500 ms, sends "GET / HT", then sends the rest 1000
// ms later. Counted from the connect that is 2500 ms, over the limit; counted from the first byte
// it is about 1000 ms, and the request is served.
TEST(HttpRequestParsing, TheHeaderTimeOutCountsFromTheFirstByteOfTheRequest) {
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.EndResponse();
    });
    WebServer server;
    server.SetHandler(&handler);
    server.SetTimeouts(ConnectionTimeouts{60000, 2000});
    ASSERT_TRUE(server.Start(0));
    TCPSocket client;
    Connect(client, static_cast<uint16_t>(server.GetPort()));
    // Idle for most of the header's time, then a header in two pieces that together take more than the
    // time left since the connection opened, but far less than the header's time since its first byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    SendText(client, "GET / HT");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    SendText(client, "TP/1.1\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(client), WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\n"));
}

// A 300000-byte random file goes in the second part of a multipart body, sent as 100 bytes with
// the head and then in pieces of 7919 bytes. It is read back through NextPart and ReadPartData.
TEST(HttpRequestParsing, MultipartUploadOverAConnection) {
    const std::string boundary = "----b0undary";
    // A fixed seed makes every run send the same bytes.
    std::mt19937 rng(3);
    std::string fileData(300000, '\0');
    for (auto& c : fileData) {
        c = static_cast<char>(rng());
    }
    // Any CR LF, two dashes and the boundary occurring inside the random data has its CR
    // overwritten, so the data cannot end the part early.
    for (size_t at = 0; (at = fileData.find("\r\n--" + boundary, at)) != std::string::npos;) {
        fileData[at] = 'x';
    }
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"C:\\t\\f.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                             fileData + "\r\n--" + boundary + "--\r\n";
    std::string gotName, gotFile, gotData;
    int lastRead = 1;
    FunctionHandler handler([&](HttpRequest& r) {
        ASSERT_TRUE(r.IsMultipartPost());
        EXPECT_EQ(r.NextPart(), "note");
        gotName = r.NextPart();
        // The expected "f.bin" shows that only the last component of the sent path reaches
        // GetPartFileName.
        gotFile = r.GetPartFileName();
        std::vector<char> buffer(8192);
        int n;
        while ((n = r.ReadPartData(buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            gotData.append(buffer.data(), static_cast<size_t>(n));
        }
        // The read loop must end on 0, the end of the part, not on a negative value.
        lastRead = n;
        // After the closing boundary, NextPart returns an empty name.
        EXPECT_EQ(r.NextPart(), "");
        r.BeginResponse(200, "OK");
        r.EndResponse();
    });
    CountingAggregator counter;
    RunningServer s(handler, &counter);
    TCPSocket client;
    Connect(client, s.Port());
    SendText(client, "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"" + boundary +
                         "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                         body.substr(0, 100));
    for (size_t pos = 100; pos < body.size(); pos += 7919) {
        SendText(client, body.substr(pos, 7919));
    }
    EXPECT_EQ(ReadUntilClosed(client), WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\n"));
    s.server.Stop();
    EXPECT_EQ(gotName, "up");
    EXPECT_EQ(gotFile, "f.bin");
    EXPECT_EQ(lastRead, 0);
    EXPECT_TRUE(gotData == fileData);
    // Every body byte, across all parts and boundaries, is counted as upload.
    EXPECT_EQ(counter.bytes[kDirectionUpload].load(), body.size());
}

// The handler answers 403 without reading the 2000000-byte body. The client's whole send still
// completes, and the answer, with Connection:close, arrives only after it.
TEST(HttpRequestParsing, AnAnswerBeforeTheUploadWasReadComesAfterTheWholeBody) {
    FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(403, "Forbidden");
        r.Write("no");
    });
    CountingAggregator counter;
    RunningServer s(handler, &counter);
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" +
                             std::string(2000000, 'u') + "\r\n--b--\r\n";
    TCPSocket client;
    Connect(client, s.Port());
    SendText(client, "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n");
    SendText(client, body); // would fail with a reset if the server closed before reading it
    EXPECT_EQ(ReadUntilClosed(client),
              WithPolicyLines("HTTP/1.1 403 Forbidden\r\nConnection:close\r\n\r\nno"));
    s.server.Stop();
    EXPECT_EQ(counter.bytes[kDirectionUpload].load(), body.size());
}

// Log lines take the form "[address] message: path", with ":user" added to the address when the
// request carries Basic credentials. The path is shown without its leading slash.
TEST(HttpRequestLog, FormatsWithAddressUserMessageAndPath) {
    FunctionHandler handler([](HttpRequest& r) { r.Log(LOG_INFO, "hello %d", 5); });
    Fixtures::TraceLog log;
    RunningServer s(handler);
    Exchange(s.Port(), "GET /some/where HTTP/1.1\r\n\r\n");
    Exchange(s.Port(), "GET /x HTTP/1.1\r\nAuthorization: Basic YWw6cGE6c3M=\r\n\r\n");
    EXPECT_TRUE(log.WaitFor("[127.0.0.1] hello 5: some/where"));
    EXPECT_TRUE(log.WaitFor("[127.0.0.1:al] hello 5: x"));

    // With LOG_INFO masked off, the handler's line for /masked must not appear. The mask is
    // restored after the server stops, before the check.
    SetTraceMask(static_cast<uint32_t>(~LOG_INFO));
    Exchange(s.Port(), "GET /masked HTTP/1.1\r\n\r\n");
    s.server.Stop();
    SetTraceMask(0x7FFFFFFF);
    EXPECT_FALSE(log.Contains("hello 5: masked"));
}

} // namespace
} // namespace Vuxo
