// Starting, moving and stopping the web server, and what its connection threads survive.
#include "HttpTestSupport.h"

#include "core/transfer/GuiTransferStatusAggregator.h"
#include "fixtures/support/PolicyLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>

#include <sys/resource.h>
#include <sys/socket.h>

namespace Vuxo {
namespace {

using namespace Testing;

// The request line followed at once by the blank line that ends the header block, with no header
// fields at all.
const std::string kGet = "GET / HTTP/1.1\r\n\r\n";

// Answers "ok" and closes.
FunctionHandler& OkHandler() {
    // A function-local static is built on first use and lives until the program ends, so it
    // outlives every server in this file that holds a pointer to it through SetHandler.
    static FunctionHandler handler([](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.Write("ok");
    });
    return handler;
}
// There is no Content-Length, so the client knows the body "ok" is complete only when the server
// closes the connection; Exchange comparisons therefore include everything read up to that close.
const std::string kOkAnswer = Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\nok");
// Content-Length 22 counts "Too many connections." (21 bytes) plus the trailing newline.
const std::string kRefusal =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
    "Content-Length: 22\r\nX-Content-Type-Options: nosniff\r\nConnection:close\r\n\r\n"
    "Too many connections.\n";

// False both when the socket cannot be created and when nothing accepts on the port; the tests use
// it to check that a stopped or moved listener is really gone.
bool CanConnect(uint16_t port) {
    TCPSocket socket;
    return socket.Create() && socket.Connect("127.0.0.1", port);
}

// A server that has never started reports port -1, and every failed Start must leave it at -1.
TEST(WebServer, StartsOnlyOnAFreeValidPort) {
    TCPServerSocket other;
    ASSERT_TRUE(other.Listen(0));
    WebServer server;
    EXPECT_EQ(server.GetPort(), -1);
    EXPECT_FALSE(server.Start(other.GetLocalPort()));
    EXPECT_EQ(server.GetPort(), -1);
    EXPECT_FALSE(server.Start(-1));
    // 65536 + 80 is 65616; cast to 16 bits it would become 80, so Start must reject it rather than
    // bind port 80.
    EXPECT_FALSE(server.Start(65536 + 80)) << "a port is not wrapped into 16 bits";
    EXPECT_EQ(server.GetPort(), -1);

    server.SetHandler(&OkHandler());
    // Port 0 lets the system choose a free port, and GetPort must then report the real bound port
    // rather than 0.
    ASSERT_TRUE(server.Start(0));
    EXPECT_GT(server.GetPort(), 0);
    EXPECT_EQ(Exchange(static_cast<uint16_t>(server.GetPort()), kGet), kOkAnswer);
    server.Stop();
    EXPECT_EQ(server.GetPort(), -1);
}

TEST(WebServer, RestartsOnTheSamePortAtOnce) {
    WebServer server;
    server.SetHandler(&OkHandler());
    ASSERT_TRUE(server.Start(0));
    uint16_t port = static_cast<uint16_t>(server.GetPort());
    for (int i = 0; i < 3; ++i) { // the server closes these first, so they linger on its port
        EXPECT_EQ(Exchange(port, kGet), kOkAnswer);
    }
    server.Stop();
    EXPECT_FALSE(CanConnect(port));
    // Rebinding the exact port must succeed straight after Stop, even though the three connections
    // the server closed still linger on it.
    ASSERT_TRUE(server.Start(port));
    EXPECT_EQ(Exchange(port, kGet), kOkAnswer);
}

TEST(WebServer, ChangePortMovesTheListener) {
    WebServer idle;
    // With no listener, ChangePort reports success but does not start one, so the port stays -1.
    EXPECT_TRUE(idle.ChangePort(12345)) << "not listening: nothing to move";
    EXPECT_EQ(idle.GetPort(), -1);

    RunningServer s(OkHandler());
    const uint16_t oldPort = s.Port();
    // Moving to the port already in use is a success that changes nothing.
    EXPECT_TRUE(s.server.ChangePort(oldPort));
    EXPECT_EQ(s.Port(), oldPort);
    EXPECT_FALSE(s.server.ChangePort(70000));

    TCPServerSocket busy;
    ASSERT_TRUE(busy.Listen(0));
    // A port held by another listener makes the move fail, and the old listener must keep serving,
    // as the next two checks confirm.
    EXPECT_FALSE(s.server.ChangePort(busy.GetLocalPort()));
    EXPECT_EQ(s.Port(), oldPort);
    EXPECT_EQ(Exchange(oldPort, kGet), kOkAnswer);

    // ChangePort(0) binds a fresh system-chosen port and must close the old one, so nothing
    // answers on oldPort afterwards.
    ASSERT_TRUE(s.server.ChangePort(0));
    const uint16_t newPort = s.Port();
    EXPECT_NE(newPort, oldPort);
    EXPECT_EQ(Exchange(newPort, kGet), kOkAnswer);
    EXPECT_FALSE(CanConnect(oldPort));
}

TEST(WebServer, AConnectionClosedWithoutARequestCallsNoHandlerAndItsThreadIsReaped) {
    const int baseline = ThreadCount();
    FunctionHandler handler([](HttpRequest&) {});
    RunningServer s(handler);
    // An idle running server adds exactly one thread, its accept thread.
    const int withAcceptThread = ThreadCount();
    EXPECT_EQ(withAcceptThread, baseline + 1);
    // Taken after the server started, so the later comparison counts only the sockets of the five
    // connections.
    const int descriptors = DescriptorCount();
    for (int i = 0; i < 5; ++i) {
        TCPSocket client;
        Connect(client, s.Port());
        client.Close();
    }
    // No further connection arrives, yet every finished thread is joined and its socket closed.
    EXPECT_TRUE(WaitForCount(&DescriptorCount, descriptors));
    EXPECT_TRUE(WaitForCount(&ThreadCount, withAcceptThread));
    // None of the five connections sent a byte, so the handler must never have run.
    EXPECT_EQ(handler.calls.load(), 0);
    s.server.Stop();
    // Stop must also join the accept thread, bringing the count back to where it was before the
    // server existed.
    EXPECT_TRUE(WaitForCount(&ThreadCount, baseline));
}

// True when the server ends the connection (as opposed to the receive timing out).
bool ServerEnds(TCPSocket& socket) {
    // A socket_exception whose message is exactly "Connection closed" counts as the server ending
    // the connection; any other socket_exception, such as a timeout, and a byte actually received
    // both give false.
    char byte;
    try {
        socket.Receive(&byte, 1);
    } catch (const socket_exception& e) {
        return std::string(e.what()) == "Connection closed";
    }
    return false;
}

TEST(WebServer, IdleConnectionsFromOneAddressShutOutNoOtherAndLeaveNothingBehind) {
    RunningServer s(OkHandler());
    const int threads = ThreadCount();
    const int descriptors = DescriptorCount();
    // Up to 20,000, as far as this process's descriptors allow. The server's ends share them: it holds
    // up to its bound of connections, waiting without a thread, and refuses the rest at once.
    rlimit limit{};
    // Each client socket and each server end is a descriptor of this same process, so the soft
    // limit bounds both together.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const ConnectionLimits limits;
    // The 1 << 20 cap keeps an unlimited or huge soft limit from overflowing the signed cast, and
    // 200 descriptors are kept spare; for example, a soft limit of 1024 with 10 already open
    // leaves room 814.
    const int64_t room = static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - descriptors - 200;
    const int64_t serverEnds = limits.connectionsMost + 1000;
    // If room can hold twice serverEnds, the server's ends get serverEnds and clients get the
    // rest; otherwise the room is split in half. With room 814 and connectionsMost taken as 1000,
    // serverEnds is 2000, so count is 407.
    const int count =
        static_cast<int>(std::min<int64_t>(20000, room >= 2 * serverEnds ? room - serverEnds : room / 2));
    // The test needs more than 256 client connections, so a tight descriptor limit fails here
    // rather than testing too little.
    ASSERT_GT(count, 256);
    std::vector<TCPSocket> idle(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(idle[i].Create());
        ASSERT_TRUE(idle[i].Connect("127.0.0.1", s.Port()));
        // Only connections at or past connectionsMost are refused, and only every thousandth one
        // plus the last is read; with connectionsMost taken as 1000 that means i = 1999, 2999, …
        // and count - 1.
        if (i >= limits.connectionsMost && ((i + 1) % 1000 == 0 || i + 1 == count)) {
            // Past the bound its own address's connections are refused at once; waiting for this one's
            // refusal keeps the listener's backlog short.
            idle[i].SetTimeouts(30000, 30000);
            EXPECT_EQ(ReadUntilClosed(idle[i]), kRefusal);
        }
    }
    // The thread snapshot already includes the accept thread, so thousands of idle connections may
    // add at most one thread.
    EXPECT_LE(ThreadCount(), threads + 1) << "connections waiting for a request hold no thread";

    TCPSocket other;
    ASSERT_TRUE(other.Create());
    ASSERT_TRUE(other.BindLocal("127.0.0.2"));
    ASSERT_TRUE(other.Connect("127.0.0.1", s.Port()));
    other.SetTimeouts(30000, 30000);
    SendText(other, kGet);
    EXPECT_EQ(ReadUntilClosed(other), kOkAnswer);
    other.Close();

    // Destroying the sockets closes every idle connection, after which the server must drop all
    // their threads and descriptors.
    idle.clear();
    EXPECT_TRUE(WaitForCount(&ThreadCount, threads));
    EXPECT_TRUE(WaitForCount(&DescriptorCount, descriptors));
    EXPECT_EQ(Exchange(s.Port(), kGet), kOkAnswer) << "the address's count went back to zero";
}

// Starts `server` on a free port with the OK handler and `limits`; its port, 0 when it did not start.
uint16_t StartWithLimits(WebServer& server, const ConnectionLimits& limits) {
    server.SetHandler(&OkHandler());
    // Limits are set before Start so the listener runs with them from its first connection.
    server.SetLimits(limits);
    return server.Start(0) ? static_cast<uint16_t>(server.GetPort()) : 0;
}

// Holds its accept thread in the making of the second connection's thread until Open().
class GatedServer : public WebServer {
public:
    ~GatedServer() override {
        // The gate is opened before Stop, so an accept thread parked in CreateConnectionThread is
        // released instead of stopping halfway.
        Open();
        Stop();
    }
    // False if the second connection's thread was not reached within 30 seconds.
    bool WaitUntilHeld() { return m_held.try_acquire_for(std::chrono::seconds(30)); }
    void Open() {
        // Releasing a binary semaphore that is already at its maximum is undefined, so the
        // exchange makes sure only the first Open call releases the gate.
        if (!m_opened.exchange(true)) {
            m_gate.release();
        }
    }

protected:
    std::unique_ptr<RequestParserThread> CreateConnectionThread() override {
        // Only the second creation blocks; the first and the third onward go straight through.
        // m_held tells the test that the accept thread is now stuck.
        if (++m_made == 2) {
            m_held.release();
            m_gate.acquire();
        }
        return WebServer::CreateConnectionThread();
    }

private:
    std::atomic<int> m_made{0};
    std::atomic<bool> m_opened{false};
    std::binary_semaphore m_held{0};
    std::binary_semaphore m_gate{0};
};

TEST(WebServer, ConnectionsThatArriveWhileTheAcceptThreadIsBusyAreServedOrWaitForTheirRequests) {
    GatedServer server;
    const uint16_t port = StartWithLimits(server, ConnectionLimits());
    ASSERT_NE(port, 0);
    std::vector<TCPSocket> first(2);
    for (TCPSocket& socket : first) {
        Connect(socket, port);
        SendText(socket, kGet);
    }
    // From here until Open, the accept thread is blocked inside the second connection's thread
    // creation.
    ASSERT_TRUE(server.WaitUntilHeld()) << "the server busy with the second one's thread";
    TCPSocket silent;
    // This connection arrives while the accept thread is stuck, and it sends its request only
    // after everything else has been answered.
    Connect(silent, port);
    TCPSocket asking;
    Connect(asking, port);
    SendText(asking, kGet);
    server.Open();
    for (TCPSocket& socket : first) {
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }
    EXPECT_EQ(ReadUntilClosed(asking), kOkAnswer);
    SendText(silent, kGet);
    EXPECT_EQ(ReadUntilClosed(silent), kOkAnswer);
}

// A client that opens its connections first and sends on them afterwards (a browser, a load tester)
// loses none of them: they wait until their requests come.
TEST(WebServer, ConnectionsWhoseRequestsComeSoonAfterWaitAndAreServed) {
    WebServer server;
    ConnectionLimits limits;
    // With at most two pending per address, forty connections from one address that send nothing
    // yet must still all wait and be served, not refused.
    limits.pendingPerAddress = 2;
    const uint16_t port = StartWithLimits(server, limits);
    ASSERT_NE(port, 0);
    std::vector<TCPSocket> burst(40);
    for (TCPSocket& socket : burst) {
        Connect(socket, port);
    }
    for (TCPSocket& socket : burst) {
        SendText(socket, kGet);
    }
    for (TCPSocket& socket : burst) {
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }
}

TEST(WebServer, ACrowdedServerEndsIdleConnectionsButNotHeadersThatAreArriving) {
    WebServer server;
    ConnectionLimits limits;
    limits.crowdedConnections = 3;
    // More than three connections make the server crowded, and then connections idle for 200 ms
    // may be ended.
    limits.crowdedIdleMs = 200; // the header's own time-out stays 60 s
    const uint16_t port = StartWithLimits(server, limits);
    ASSERT_NE(port, 0);
    // Enough connections with a header begun keep the server crowded on their own.
    std::vector<TCPSocket> arriving(3);
    for (TCPSocket& socket : arriving) {
        Connect(socket, port);
        // Half a request line: the header has begun but is not complete.
        SendText(socket, "GET / HT");
    }
    std::vector<TCPSocket> idle(4);
    for (TCPSocket& socket : idle) {
        Connect(socket, port);
        socket.SetTimeouts(10000, 10000);
    }
    for (TCPSocket& socket : idle) {
        // Each idle connection must be ended by the server well before the 10-second receive
        // timeout.
        EXPECT_TRUE(ServerEnds(socket));
    }
    for (TCPSocket& socket : arriving) {
        // This completes the request line as "GET / HTTP/1.1" followed by the blank line, so the
        // partial headers must have survived the crowding.
        SendText(socket, "TP/1.1\r\n\r\n");
        EXPECT_EQ(ReadUntilClosed(socket), kOkAnswer);
    }
}

TEST(WebServer, StopEndsIdleAndBusyConnectionsAndLeavesNoThread) {
    const int baseline = ThreadCount();
    const int descriptors = DescriptorCount();
    GuiTransferStatusAggregator aggregator; // over the steady clock
    // A low download limit, so the large transfers below are throttled long before they finish.
    aggregator.SetSpeedLimit(kDirectionDownload, 2000);
    const std::string chunk(16 * 1024, 'd');
    FunctionHandler handler([&](HttpRequest& r) {
        if (r.GetPath() == "idle") {
            // A keep-alive response with an empty body leaves this connection open and idle after
            // its first answer.
            r.SetKeepAlive();
            r.BeginResponse(200, "OK");
            r.SendHeader("Content-Length", "0");
            r.EndResponse();
            return;
        }
        r.BeginResponse(200, "OK");
        // 10000 chunks of 16 KiB is about 160 MB.
        for (int i = 0; i < 10000; ++i) { // far more than the limit lets through before the stop
            r.Write(chunk.data(), chunk.size());
        }
    });
    Fixtures::TraceLog log;
    auto s = std::make_unique<RunningServer>(handler, &aggregator);

    TCPSocket idle;
    Connect(idle, s->Port());
    SendText(idle, "GET /idle HTTP/1.1\r\n\r\n");
    // Reading exactly the response's length leaves the connection with nothing pending, idle
    // between requests.
    ReadExactly(idle, Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n").size());

    std::vector<std::unique_ptr<TCPSocket>> downloads;
    for (int i = 0; i < 3; ++i) {
        downloads.push_back(std::make_unique<TCPSocket>());
        Connect(*downloads.back(), s->Port());
        SendText(*downloads.back(), kGet);
        // Receiving the first 1000 bytes confirms the handler is already sending.
        ReadExactly(*downloads.back(), 1000); // the transfer is under way
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // give the throttle time to pause them

    auto before = std::chrono::steady_clock::now();
    s->server.Stop();
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(10)) << "Stop must not wait for throttled transfers";
    EXPECT_EQ(s->server.GetPort(), -1);
    EXPECT_TRUE(WaitForCount(&ThreadCount, baseline)) << "a joined thread leaves the kernel's list later";
    EXPECT_EQ(DescriptorCount(), descriptors + 8)
        << "only the four client sockets, and the accept thread's and the pool's wake-up and event sets";
    for (auto& d : downloads) {
        // The content is not checked, only that the stream ends.
        ReadUntilClosed(*d); // the transfer was cut off: the stream ends
    }
    // The idle keep-alive connection gets no further bytes, only the close.
    EXPECT_EQ(ReadUntilClosed(idle), "");
    // The server is destroyed before the aggregator is checked, so every request has finished with
    // it.
    s.reset();
    EXPECT_EQ(aggregator.GetTransferCount(), 0u) << "every request left the aggregator";
}

TEST(WebServer, StopEndsAHandlerThatWaitsBetweenWrites) {
    const int baseline = ThreadCount();
    std::atomic<bool> waiting{false};
    std::atomic<bool> toldToStop{false};
    FunctionHandler handler([&](HttpRequest& r) {
        r.BeginResponse(200, "OK");
        r.Write("status");
        r.Flush(); // a streaming page: each piece must reach the client now
        waiting = true;
        // WaitForStop returns false when the hour passes, so the loop leaves only once Stop
        // signals the handler.
        while (!r.WaitForStop(std::chrono::hours(1))) {
        }
        toldToStop = true;
    });
    auto s = std::make_unique<RunningServer>(handler);
    TCPSocket client;
    Connect(client, s->Port());
    SendText(client, kGet);
    const std::string status = Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nConnection:close\r\n\r\nstatus");
    EXPECT_EQ(ReadExactly(client, status.size()), status);
    // Stop is called only after the handler has reached its wait, so it has to interrupt the wait
    // itself.
    while (!waiting) {
        std::this_thread::yield();
    }
    s->server.Stop();
    // Stop has returned, so the handler must already have left its wait loop.
    EXPECT_TRUE(toldToStop);
    EXPECT_TRUE(WaitForCount(&ThreadCount, baseline));
}

TEST(WebServer, APeerThatResetsMidSendDoesNotEndTheProcess) {
    // 4096 chunks of 64 KiB is 256 MiB, far beyond what socket buffers hold, so the server is
    // still sending when the peer resets.
    const std::string chunk(64 * 1024, 'r');
    FunctionHandler handler([&](HttpRequest& r) {
        if (r.GetPath() == "ok") {
            r.BeginResponse(200, "OK");
            r.Write("ok");
            return;
        }
        r.BeginResponse(200, "OK");
        for (int i = 0; i < 4096; ++i) {
            r.Write(chunk.data(), chunk.size());
        }
    });
    Fixtures::TraceLog log;
    RunningServer s(handler);
    for (int i = 0; i < 3; ++i) {
        TCPSocket client;
        Connect(client, s.Port());
        SendText(client, kGet);
        ReadExactly(client, 100000);
        // SO_LINGER with l_onoff 1 and l_linger 0 makes close send a reset instead of an orderly
        // shutdown. The server's next sends then fail, and a failed send can raise SIGPIPE, whose
        // default action ends the process.
        linger reset{1, 0};
        ::setsockopt(client.GetHandle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client.Close();
    }
    EXPECT_TRUE(log.WaitFor("Socket Error: "));
    // The server must still be running and serving after three reset peers.
    EXPECT_EQ(Exchange(s.Port(), "GET /ok HTTP/1.1\r\n\r\n"), kOkAnswer);
}

TEST(WebServer, AnyExceptionFromAHandlerEndsOnlyItsConnection) {
    FunctionHandler handler([](HttpRequest& r) {
        if (r.GetPath() == "int") {
            // A thrown value that is not a std::exception must be caught too; the log reports it
            // as "Unknown Exception".
            throw 42;
        }
        if (r.GetPath() == "std") {
            throw std::runtime_error("handler broke");
        }
        r.BeginResponse(200, "OK");
        r.Write("ok");
    });
    Fixtures::TraceLog log;
    RunningServer s(handler);
    // The handler threw before BeginResponse, so the client receives no bytes at all before the
    // close.
    EXPECT_EQ(Exchange(s.Port(), "GET /int HTTP/1.1\r\n\r\n"), "");
    EXPECT_EQ(Exchange(s.Port(), "GET /std HTTP/1.1\r\n\r\n"), "");
    EXPECT_TRUE(log.WaitFor("Unknown Exception"));
    EXPECT_TRUE(log.WaitFor("Exception: handler broke"));
    EXPECT_EQ(Exchange(s.Port(), kGet), kOkAnswer);
}

// A connection thread that cannot be started, for the first `failures` connections.
class FailingThreadServer : public WebServer {
public:
    explicit FailingThreadServer(int failures) : m_failures(failures) {}
    // Stop runs here while this class's override is still in place.
    ~FailingThreadServer() override { Stop(); }

protected:
    class Unstartable : public RequestParserThread {
    public:
        // Returning false reports that the thread cannot start; the server must then close the
        // connection and keep accepting.
        bool Init(Net::Handle handle, HttpRequestHandler*, TransferStatusAggregator*) override {
            m_held.Attach(handle); // held like a real thread's socket, never served
            return false;
        }

    private:
        TCPSocket m_held;
    };

    std::unique_ptr<RequestParserThread> CreateConnectionThread() override {
        // fetch_sub returns the value before decrementing, so with failures 2 the calls see 2 and
        // 1 and fail, then 0 and every later negative value get a real thread.
        if (m_failures.fetch_sub(1) > 0) {
            return std::make_unique<Unstartable>();
        }
        return WebServer::CreateConnectionThread();
    }

private:
    std::atomic<int> m_failures;
};

TEST(WebServer, AConnectionWhoseThreadCannotStartIsClosedAndAcceptingGoesOn) {
    FailingThreadServer server(2);
    server.SetHandler(&OkHandler());
    ASSERT_TRUE(server.Start(0));
    const uint16_t port = static_cast<uint16_t>(server.GetPort());
    EXPECT_EQ(Exchange(port, kGet), "") << "closed, not left hanging";
    EXPECT_EQ(Exchange(port, kGet), "");
    // The third connection is served normally, so accepting went on after both failures.
    EXPECT_EQ(Exchange(port, kGet), kOkAnswer);
}

TEST(WebServer, DestructionStopsEverything) {
    const int baseline = ThreadCount();
    const int descriptors = DescriptorCount();
    uint16_t port = 0;
    TCPSocket idle;
    {
        FunctionHandler handler([](HttpRequest&) {});
        WebServer server;
        server.SetHandler(&handler);
        ASSERT_TRUE(server.Start(0));
        port = static_cast<uint16_t>(server.GetPort());
        Connect(idle, port); // a connection waiting for its first request
        // One byte begins a request that never completes, so the server is destroyed mid-request
        // rather than with a silent connection.
        ASSERT_TRUE(idle.Send("G", 1) == 1);
    }
    EXPECT_TRUE(WaitForCount(&ThreadCount, baseline));
    EXPECT_EQ(DescriptorCount(), descriptors + 1) << "only the client's own socket is left";
    // The pending connection is closed without any response bytes.
    EXPECT_EQ(ReadUntilClosed(idle), "");
    // Destroying the server without an explicit Stop must still close its listener.
    EXPECT_FALSE(CanConnect(port));
}

} // namespace
} // namespace Vuxo
