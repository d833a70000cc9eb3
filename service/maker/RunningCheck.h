// The connection test: asks the maker's service whether it reaches the server from outside. What it asks
// is taken from the server object on the server's own thread (QuilloServer::PrepareRunningCheck) into a
// RunningCheckRequest, so that the exchange touches no server and may run on any thread (the Server page
// runs it on a worker, with a RunningCheckCancel to end it). A free function; the connection is its own.
#pragma once

#include "core/platform/net/HostLookup.h"

#include <cstdint>
#include <string>

namespace Vuxo {

class RunningCheckCancel;

// What the connection test asks the maker's service, taken from the server on its own thread.
struct RunningCheckRequest {
    bool running = false;
    uint16_t port = 0;
    // The host name when `useHostName` is set and not blank, else the address the server is shown under.
    std::string address;
    // host[:port] of the maker's web service ("" for none).
    std::string serviceAddress;
    // The server's name lookup of that host (empty: the system's).
    Net::BlockingLookup lookup;
};

// Asks the maker's service whether it reaches the server from outside: true when the service's request
// to the request's address and port got this program's instance id. False when the server was not
// running or there is no service, and on any failure. Blocks until answered or until `cancel` (when
// given) is cancelled from another thread. Any thread: it touches no server object.
bool RunRunningCheck(const RunningCheckRequest& request, RunningCheckCancel* cancel = nullptr);

} // namespace Vuxo
