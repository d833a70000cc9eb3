// Clients that send or read slowly, or hold connections they do not use: what they may hold of the
// server's threads, and that other clients are still served.
#include "HttpTestSupport.h"

#include "core/http/ConnectionPool.h"
#include "core/http/FormBodyBudget.h"
#include "fixtures/support/PolicyLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <sys/socket.h>

namespace Vuxo {
namespace {

using namespace Testing;

const std::string kGet = "GET / HTTP/1.1\r\n\r\n";
const std::string kOkAnswer = Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\nok");
const std::string kAddressBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
    "Content-Length: 40\r\nX-Content-Type-Options: nosniff\r\nConnection:close\r\n\r\n"
    "Too many connections from this address.\n";
const std::string kServerBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
    "Content-Length: 22\r\nX-Content-Type-Options: nosniff\r\nConnection:close\r\n\r\n"
    "Too many connections.\n";

// More than the system would hold for one connection's sends if it were left to grow the buffer.
const std::string kBigPiece(1 << 20, 'd');
constexpr int kBigPieces = 6;
const size_t kBigAnswerSize =
    Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\n").size() +
    kBigPiece.size() * kBigPieces;

// "/keep": an empty answer on a kept connection; "/busy": waits until `busy` is cleared; "/form": reads
// the form and says whether it could; "/big": 6 MiB; anything else: "ok" and close.
struct SlowClientServer {
    std::atomic<bool> busy{true};
    FunctionHandler handler{[this](HttpRequest& r) {
        if (r.GetPath() == "big") {
            r.BeginResponse(200, "OK");
            for (int i = 0; i < kBigPieces; ++i) {
                r.Write(kBigPiece.data(), kBigPiece.size());
            }
            return;
        }
        if (r.GetPath() == "keep") {
            r.SetKeepAlive();
            r.BeginResponse(200, "OK");
            r.SendHeader("Content-Length", "0");
            r.EndResponse();
            return;
        }
        while (r.GetPath() == "busy" && busy && !r.WaitForStop(std::chrono::milliseconds(5))) {
        }
        if (r.GetPath() == "form" && !r.ReceiveForm()) {
            r.BeginResponse(503, "Service Unavailable");
            r.EndResponse();
            return;
        }
        r.BeginResponse(200, "OK");
        r.Write("ok");
    }};
    WebServer server;

    explicit SlowClientServer(const ConnectionLimits& limits, const ConnectionTimeouts& timeouts = {}) {
        server.SetHandler(&handler);
        server.SetLimits(limits);
        server.SetTimeouts(timeouts);
        EXPECT_TRUE(server.Start(0));
    }
    ~SlowClientServer() {
        busy = false;
        server.Stop();
    }
    uint16_t Port() const { return static_cast<uint16_t>(server.GetPort()); }
};

// `receiveBuffer`: the client's SO_RCVBUF (0: the system's), small for a download that is not read, so
// that the server's side fills at once.
void ConnectFrom(TCPSocket& socket, const char* from, uint16_t port, int receiveBuffer = 0) {
    ASSERT_TRUE(socket.Create());
    if (receiveBuffer > 0) {
        ::setsockopt(socket.GetHandle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ASSERT_TRUE(socket.BindLocal(from));
    ASSERT_TRUE(socket.Connect("127.0.0.1", port));
    socket.SetTimeouts(30000, 30000);
}

std::string ExchangeFrom(const char* from, uint16_t port, const std::string& request) {
    TCPSocket socket;
    ConnectFrom(socket, from, port);
    SendText(socket, request);
    return ReadUntilClosed(socket);
}

const size_t kKeptAnswerSize =
    Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n").size();

// `count` connections that have each had a request answered and are kept, `apart` from each other (so
// that each has been idle longer than the next).
std::vector<TCPSocket> KeptConnections(uint16_t port, size_t count,
                                       std::chrono::milliseconds apart = std::chrono::milliseconds(0)) {
    std::vector<TCPSocket> kept(count);
    for (TCPSocket& socket : kept) {
        std::this_thread::sleep_for(apart);
        Connect(socket, port);
        SendText(socket, "GET /keep HTTP/1.1\r\n\r\n");
        ReadExactly(socket, kKeptAnswerSize);
    }
    return kept;
}

// Asks for a kept answer from `from` on `socket` until it is not refused for a full server (a place may
// come free only once a connection has stalled); the answer's status line.
std::string KeptOnceInFrom(TCPSocket& socket, const char* from, uint16_t port) {
    std::string status = "HTTP/1.1 503";
    for (int tries = 0; tries < 400 && status == "HTTP/1.1 503"; ++tries) {
        if (tries > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        socket.Close();
        ConnectFrom(socket, from, port);
        SendText(socket, "GET /keep HTTP/1.1\r\n\r\n");
        status = ReadExactly(socket, 12);
    }
    return status;
}

// `count` requests from `from` that run until `server.busy` is cleared, each in its handler on return.
std::vector<TCPSocket> RunningRequests(SlowClientServer& server, const char* from, size_t count) {
    const int calls = server.handler.calls + static_cast<int>(count);
    std::vector<TCPSocket> running(count);
    for (TCPSocket& socket : running) {
        ConnectFrom(socket, from, server.Port());
        SendText(socket, "GET /busy HTTP/1.1\r\n\r\n");
    }
    for (int i = 0; i < 4000 && server.handler.calls < calls; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return running;
}

// True when the server ends the connection without answering (as opposed to the receive timing out).
bool EndsUnanswered(TCPSocket& socket) {
    socket.SetTimeouts(20000, 20000);
    char byte;
    try {
        socket.Receive(&byte, 1);
    } catch (const socket_exception& e) {
        return std::string(e.what()) != "Connection timed out";
    }
    return false;
}

TEST(SlowClients, ConnectionsWaitingForTheirHeadsHoldNoThreadAndAllAreServedWhenTheHeadsCome) {
    SlowClientServer s{ConnectionLimits()};
    const int threads = ThreadCount();
    // Silent, or one byte each: far more than the threads an address could hold.
    std::vector<TCPSocket> slow(300);
    for (size_t i = 0; i < slow.size(); ++i) {
        Connect(slow[i], s.Port());
        if (i % 2 == 0) {
            SendText(slow[i], "G");
        }
    }
    // Answered after every one of those was taken (the listener hands them over in order).
    EXPECT_EQ(ExchangeFrom("127.0.0.2", s.Port(), kGet), kOkAnswer);
    EXPECT_LE(ThreadCount(), threads + ConnectionPool::BusyThreads() + 1)
        << "the threads that ran the one request, none for the others";
    // A burst from one address, every head in two pieces a moment apart, is served in full.
    for (size_t i = 0; i < slow.size(); ++i) {
        SendText(slow[i], i % 2 == 0 ? "ET / HT" : "GET / HT");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (TCPSocket& socket : slow) {
        SendText(socket, "TP/1.1\r\n\r\n");
    }
    size_t served = 0;
    for (TCPSocket& socket : slow) {
        served += ReadUntilClosed(socket) == kOkAnswer ? 1 : 0;
    }
    EXPECT_EQ(served, slow.size());

    // Kept connections that have paused hold no thread either, and are served when they ask again.
    std::vector<TCPSocket> paused = KeptConnections(s.Port(), 20);
    EXPECT_TRUE(WaitForAtMost(&ThreadCount, threads));
    for (TCPSocket& socket : paused) {
        SendText(socket, kGet);
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }

    // So is a kept connection's next head that comes in pieces.
    std::vector<TCPSocket> kept = KeptConnections(s.Port(), 2);
    for (TCPSocket& socket : kept) {
        SendText(socket, "GET / HT");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (TCPSocket& socket : kept) {
        SendText(socket, "TP/1.1\r\n\r\n");
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }
}

TEST(SlowClients, KeptConnectionsThatKeepAskingShareAFewThreads) {
    SlowClientServer s{ConnectionLimits()};
    const int threads = ThreadCount();
    std::vector<TCPSocket> kept = KeptConnections(s.Port(), 64);
    int most = 0;
    for (int round = 0; round < 10; ++round) {
        for (TCPSocket& socket : kept) {
            SendText(socket, "GET /keep HTTP/1.1\r\n\r\n");
        }
        for (TCPSocket& socket : kept) {
            EXPECT_EQ(ReadExactly(socket, kKeptAnswerSize).size(), kKeptAnswerSize);
        }
        most = std::max(most, ThreadCount()); // each just answered, waiting a moment for its next request
    }
    EXPECT_LT(most - threads, 32) << "a thread runs a connection only while it has a request";
}

TEST(SlowClients, AClientThatSendsWithinASecondIsServedBesideSilentSocketsOfItsAddress) {
    ConnectionLimits limits;
    limits.pendingPerAddress = 2;
    SlowClientServer s(limits);
    std::vector<TCPSocket> silent(2);
    for (TCPSocket& socket : silent) {
        Connect(socket, s.Port());
    }
    TCPSocket late;
    Connect(late, s.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SendText(late, kGet);
    EXPECT_EQ(ReadUntilClosed(late), kOkAnswer);
}

TEST(SlowClients, ACrowdedServerEndsHeadsThatTakeTooLong) {
    ConnectionLimits limits;
    limits.crowdedConnections = 1;
    limits.crowdedHeadMs = 300;
    SlowClientServer s(limits);
    TCPSocket dripping;
    Connect(dripping, s.Port());
    SendText(dripping, "GET / HTTP/1.1\r\n");
    EXPECT_TRUE(EndsUnanswered(dripping));
}

TEST(SlowClients, ABodyThatKeepsComingIsNeverEndedHoweverSlow) {
    ConnectionTimeouts timeouts;
    timeouts.stallMs = 20;
    timeouts.ioMs = 1000;
    SlowClientServer s(ConnectionLimits(), timeouts);
    TCPSocket drip;
    Connect(drip, s.Port());
    SendText(drip, "POST /form HTTP/1.1\r\nContent-Length: 32\r\n\r\na=");
    for (int i = 0; i < 30; ++i) { // 20 bytes a second, for longer than the silence allowed
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(drip.Send("b", 1), 1);
    }
    EXPECT_EQ(ReadUntilClosed(drip), kOkAnswer);
    TCPSocket silent;
    Connect(silent, s.Port());
    SendText(silent, "POST /form HTTP/1.1\r\nContent-Length: 24\r\n\r\na=");
    EXPECT_TRUE(EndsUnanswered(silent)) << "a body that stops coming still ends";
}

// A send or body receive counts as stalled after 20 ms without progress; `ioMs` without any ends it.
ConnectionTimeouts StallsSoon(int ioMs = 60000) {
    ConnectionTimeouts timeouts;
    timeouts.stallMs = 20;
    timeouts.ioMs = ioMs;
    timeouts.quietForRoomMs = 0;
    return timeouts;
}

void StartUnreadDownload(TCPSocket& socket, const char* from, uint16_t port) {
    ConnectFrom(socket, from, port, 4096);
    SendText(socket, "GET /big HTTP/1.1\r\n\r\n");
}

// Waits (bounded) until `expected` of the downloads have been reset by the server, marking them in
// `reset`; true when they have. Reading a reset one on gives what arrived before.
bool WaitForResets(std::vector<TCPSocket>& downloads, std::vector<bool>& reset, size_t expected) {
    reset.resize(downloads.size());
    for (int i = 0; i < 4000; ++i) {
        for (size_t d = 0; d < downloads.size(); ++d) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(downloads[d].GetHandle(), SOL_SOCKET, SO_ERROR, &error, &length);
            reset[d] = reset[d] || error == ECONNRESET;
        }
        if (static_cast<size_t>(std::count(reset.begin(), reset.end(), true)) >= expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(SlowClients, AServerFullOfUnreadDownloadsEndsThoseOfTheAddressThatHoldsTheMost) {
    ConnectionLimits limits;
    limits.stalledMost = 2;
    SlowClientServer s(limits, StallsSoon());
    const int threads = ThreadCount();
    std::vector<TCPSocket> unread(6); // the last one from another address, later
    for (size_t i = 0; i < 5; ++i) {
        StartUnreadDownload(unread[i], "127.0.0.1", s.Port());
    }
    std::vector<bool> reset;
    EXPECT_TRUE(WaitForResets(unread, reset, 3)) << "ended, not left to time out";
    // The two downloads left, and a thread waiting for the next connection to run.
    EXPECT_TRUE(WaitForCount(&ThreadCount, threads + 3));
    // Another address's stalled download takes the place of one of the first address's.
    StartUnreadDownload(unread.back(), "127.0.0.2", s.Port());
    EXPECT_TRUE(WaitForResets(unread, reset, 4));
    EXPECT_FALSE(reset.back());
    size_t whole = 0;
    for (TCPSocket& socket : unread) {
        whole += ReadUntilClosed(socket).size() == kBigAnswerSize ? 1 : 0;
    }
    EXPECT_EQ(whole, 2u);
}

TEST(SlowClients, AFullServerEndsNoStalledRequestWhoseClientMovedLately) {
    ConnectionLimits limits;
    limits.stalledMost = 2;
    ConnectionTimeouts timeouts = StallsSoon();
    timeouts.quietForRoomMs = 60000;
    SlowClientServer s(limits, timeouts);
    std::vector<TCPSocket> downloads(4);
    const char* from[] = {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2"};
    for (size_t i = 0; i < downloads.size(); ++i) {
        StartUnreadDownload(downloads[i], from[i], s.Port());
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // every one stalls, past the bound of two
    for (TCPSocket& socket : downloads) {
        EXPECT_EQ(ReadUntilClosed(socket).size(), kBigAnswerSize);
    }
}

TEST(SlowClients, StalledDownloadsPastTheirAddressCapRunOnWhileItsNewRequestsAreRefused) {
    ConnectionLimits limits;
    limits.stalledPerAddress = 2;
    SlowClientServer s(limits, StallsSoon());
    std::vector<TCPSocket> downloads(3);
    for (TCPSocket& socket : downloads) {
        StartUnreadDownload(socket, "127.0.0.1", s.Port());
    }
    std::string answer;
    for (int i = 0; i < 400 && (answer = ExchangeFrom("127.0.0.1", s.Port(), kGet)) != kAddressBusy; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answer, kAddressBusy);
    EXPECT_EQ(ExchangeFrom("127.0.0.2", s.Port(), kGet), kOkAnswer);
    for (TCPSocket& socket : downloads) {
        EXPECT_EQ(ReadUntilClosed(socket).size(), kBigAnswerSize);
    }
}

TEST(SlowClients, AReaderThatDrainsALittleAtATimeIsNotCutAfterTheWaitLimit) {
    SlowClientServer s(ConnectionLimits(), StallsSoon(1000));
    TCPSocket reader;
    ConnectFrom(reader, "127.0.0.1", s.Port());
    SendText(reader, "GET /big HTTP/1.1\r\n\r\n");
    // 640 KB/s: a socket left to grow its buffer turns writable (a third of it free) less often than the
    // wait limit, but something leaves its queue every tenth of a second.
    std::string received;
    std::vector<char> buffer(65536);
    try {
        for (;;) {
            received.append(buffer.data(), static_cast<size_t>(reader.Receive(buffer.data(), buffer.size())));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } catch (const socket_exception&) {
    }
    EXPECT_EQ(received.size(), kBigAnswerSize);
}

TEST(SlowClients, AConnectionWhoseClientTakesNothingHoldsABoundedQueue) {
    TCPServerSocket listener;
    ASSERT_TRUE(listener.Listen(0));
    TCPSocket client;
    ConnectFrom(client, "127.0.0.1", static_cast<uint16_t>(listener.GetLocalPort()), 4096); // never read
    TCPSocket served;
    ASSERT_TRUE(listener.Accept(served));
    std::thread writer([&served] {
        try {
            HttpRequest request(served, nullptr);
            request.BeginResponse(200, "OK");
            for (int i = 0; i < 32; ++i) { // far more than the system would queue by itself
                request.Write(kBigPiece.data(), kBigPiece.size());
            }
            request.Flush();
        } catch (const std::exception&) { // the shutdown below ends the waiting send
        }
    });
    long queued = 0;
    for (long last = -1; queued != last;) { // until the writer waits and the queue stops growing
        last = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        queued = served.UnacknowledgedBytes();
    }
    served.Shutdown();
    writer.join();
    EXPECT_GT(queued, 0);
    EXPECT_LE(queued, ClientWaits::kUnsentBytes + 256 * 1024); // what is unsent, and the client's window
}

TEST(SlowClients, AFullServerEndsAnIdleConnectionForANewOneOrRefusesIt) {
    ConnectionLimits limits;
    limits.connectionsMost = 3;
    SlowClientServer s(limits);
    const int threads = ThreadCount();
    std::vector<TCPSocket> idle = KeptConnections(s.Port(), 3, std::chrono::milliseconds(5));
    ASSERT_TRUE(WaitForAtMost(&ThreadCount, threads)) << "all three wait in the waiting room";
    EXPECT_EQ(Exchange(s.Port(), kGet), kServerBusy) << "an address does not push out its own";
    EXPECT_EQ(ExchangeFrom("127.0.0.2", s.Port(), kGet), kOkAnswer);
    EXPECT_TRUE(EndsUnanswered(idle[0])) << "the one idle longest gave way";
    idle.clear();
    ASSERT_TRUE(WaitForAtMost(&ThreadCount, threads));

    std::vector<TCPSocket> busy = RunningRequests(s, "127.0.0.1", 3); // in the handler, no longer idle
    EXPECT_EQ(ExchangeFrom("127.0.0.2", s.Port(), kGet), kServerBusy);
    s.busy = false;
    for (TCPSocket& socket : busy) {
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }
}

TEST(SlowClients, AFullServerMakesRoomForANewAddressFromTheOneHoldingTheMost) {
    ConnectionLimits limits;
    limits.connectionsMost = 24;
    SlowClientServer s(limits);
    // Four addresses hold the server full: silent connections, heads begun, and (the fourth, holding the
    // most) bodies that have stopped coming.
    std::vector<std::unique_ptr<TCPSocket>> holding;
    const auto open = [&](const char* from, const std::string& text) {
        holding.push_back(std::make_unique<TCPSocket>());
        ConnectFrom(*holding.back(), from, s.Port());
        if (!text.empty()) {
            SendText(*holding.back(), text);
        }
    };
    for (int i = 0; i < 5; ++i) {
        open("127.0.1.1", "");
        open("127.0.1.2", "GET / HT");
        open("127.0.1.3", i % 2 == 0 ? "" : "POST /form HTTP/1.1\r\nContent-Length: 100");
    }
    for (int i = 0; i < 9; ++i) {
        open("127.0.1.4", "POST /form HTTP/1.1\r\nContent-Length: 1000\r\n\r\na=");
    }
    EXPECT_EQ(ExchangeFrom("127.0.1.4", s.Port(), kGet), kServerBusy)
        << "an address does not push out its own";
    // Newcomers that stay: each needs a place. The fourth's bodies go first (once stalled), then the
    // others' heads and silent connections.
    std::vector<TCPSocket> newcomers(8);
    for (size_t i = 0; i < newcomers.size(); ++i) {
        const std::string from = "127.0.2." + std::to_string(i + 1);
        EXPECT_EQ(KeptOnceInFrom(newcomers[i], from.c_str(), s.Port()), "HTTP/1.1 200") << from;
    }

    // When the address holding the most has only requests that run, the next one with a waiting
    // connection gives way.
    limits.connectionsMost = 5;
    SlowClientServer busy(limits);
    std::vector<TCPSocket> running = RunningRequests(busy, "127.0.3.1", 3);
    std::vector<TCPSocket> silent(2);
    for (TCPSocket& socket : silent) {
        ConnectFrom(socket, "127.0.3.2", busy.Port());
    }
    EXPECT_EQ(ExchangeFrom("127.0.3.3", busy.Port(), kGet), kOkAnswer);
    EXPECT_EQ(ReadUntilClosed(silent[0]), kServerBusy) << "the oldest waiting one";

    // But not a user's one kept connection, for an address that holds four times as many.
    SlowClientServer few(limits);
    const int threads = ThreadCount();
    std::vector<TCPSocket> runs = RunningRequests(few, "127.0.5.1", 4);
    TCPSocket user;
    ConnectFrom(user, "127.0.5.2", few.Port());
    SendText(user, "GET /keep HTTP/1.1\r\n\r\n");
    ReadExactly(user, kKeptAnswerSize);
    // The four running requests and a thread waiting for the next connection to run.
    ASSERT_TRUE(WaitForAtMost(&ThreadCount, threads + 5)) << "the kept one waits in the room";
    EXPECT_EQ(ExchangeFrom("127.0.5.3", few.Port(), kGet), kServerBusy);
    SendText(user, "GET /keep HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ReadExactly(user, 12), "HTTP/1.1 200");

    // When none waits, a body stalled on its client gives way.
    limits.connectionsMost = 4;
    SlowClientServer stalling(limits);
    std::vector<TCPSocket> bodies(3);
    for (TCPSocket& socket : bodies) {
        ConnectFrom(socket, "127.0.4.1", stalling.Port());
        SendText(socket, "POST /form HTTP/1.1\r\nContent-Length: 1000\r\n\r\na=");
    }
    ConnectFrom(running[0], "127.0.4.2", stalling.Port());
    SendText(running[0], "GET /busy HTTP/1.1\r\n\r\n");
    TCPSocket newcomer;
    EXPECT_EQ(KeptOnceInFrom(newcomer, "127.0.4.3", stalling.Port()), "HTTP/1.1 200");
}

TEST(SlowClients, FormBodiesTakeTheBudgetAsTheyArriveAndEachAddressOnlyItsShare) {
    SlowClientServer s{ConnectionLimits()};
    const int64_t most = RequestParserThread::kMaxFormBody;
    const auto formHead = [](int64_t length) {
        return "POST /form HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    const auto waitForHeld = [](const std::string& address, int64_t bytes) {
        for (int i = 0; i < 4000 && FormBodyBudget::Shared().GetHeld(address) != bytes; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return FormBodyBudget::Shared().GetHeld(address);
    };
    // Announced in full, sent a byte: as announced these would fill the whole budget.
    std::vector<std::unique_ptr<TCPSocket>> announcing;
    for (int i = 0; i < 8; ++i) {
        announcing.push_back(std::make_unique<TCPSocket>());
        ConnectFrom(*announcing.back(), "127.0.0.3", s.Port());
        SendText(*announcing.back(), formHead(most) + "a");
    }
    EXPECT_EQ(waitForHeld("127.0.0.3", 8), 8);
    // Two nearly whole forms fill their address's share: its next form is refused, another's is not.
    std::vector<TCPSocket> large(2);
    for (TCPSocket& socket : large) {
        ConnectFrom(socket, "127.0.0.1", s.Port());
        SendText(socket, formHead(most) + std::string(static_cast<size_t>(most) - 1, 'b'));
    }
    EXPECT_EQ(waitForHeld("127.0.0.1", 2 * (most - 1)), 2 * (most - 1));
    const std::string small = formHead(20000) + std::string(20000, 'c'); // more than comes with a head
    EXPECT_EQ(ExchangeFrom("127.0.0.1", s.Port(), small),
              Fixtures::WithPolicyLines("HTTP/1.1 503 Service Unavailable\r\nConnection:close\r\n\r\n"));
    EXPECT_EQ(ExchangeFrom("127.0.0.2", s.Port(), small), kOkAnswer);
}

} // namespace
} // namespace Vuxo
