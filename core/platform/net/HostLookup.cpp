#include "core/platform/net/HostLookup.h"

#include "core/platform/net/WakeupSignal.h"
#include "core/platform/sync/Mutex.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace Vuxo::Net {

namespace {

// Shared by the caller and the helper thread; whichever lets go last frees it.
struct LookupState {
    Mutex mutex;
    bool done GUARDED_BY(mutex) = false;
    std::optional<uint32_t> address GUARDED_BY(mutex);
    int error GUARDED_BY(mutex) = 0;
    WakeupSignal finished;
};

// The helper threads admitted and not yet ended. Each helper's last step is its release decrement, which
// pairs with the acquire loads below (Admit, LookupsInFlight): whoever sees the count drop also sees
// everything that helper did. Nothing here reads more than the count, so this only keeps the rule
// simple; the lookup's answer goes through the state's mutex.
std::atomic<int> g_inFlight{0};

bool Admit() {
    int running = g_inFlight.load(std::memory_order_acquire); // pairs with the helpers' release
    while (running < kMaxLookupsInFlight) {
        // Acq_rel: the acquire as above; the release half pairs with nothing the count needs.
        if (g_inFlight.compare_exchange_weak(running, running + 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

void RunLookup(const std::shared_ptr<LookupState>& state, const BlockingLookup& lookup,
               const std::string& host) {
    int error = 0;
    std::optional<uint32_t> address = lookup(host, error);
    {
        const MutexLock lock(state->mutex);
        state->address = address;
        state->error = error;
        state->done = true;
    }
    state->finished.Signal();
}

} // namespace

std::optional<uint32_t> LookupIPv4(const std::string& host, Handle wake, int timeoutMs, int& error,
                                   const BlockingLookup& lookup) {
    if (host.empty() || ParseDotted(host)) {
        return ResolveIPv4(host, error); // no lookup: nothing to wait for
    }
    error = 0;
    auto state = std::make_shared<LookupState>();
    if (!state->finished.IsValid() || !Admit()) {
        error = kErrTryAgain;
        return std::nullopt;
    }
    try {
        std::thread([state, run = lookup ? lookup : BlockingLookup(&ResolveIPv4), host] {
            RunLookup(state, run, host);
            g_inFlight.fetch_sub(1, std::memory_order_release); // the helper's last step; see g_inFlight
        }).detach();
    } catch (const std::system_error&) {
        g_inFlight.fetch_sub(1, std::memory_order_release); // no helper: the admission is given back
        error = kErrTryAgain;
        return std::nullopt;
    }
    const WaitResult waited = WaitReadable(state->finished.GetHandle(), wake, timeoutMs);
    const MutexLock lock(state->mutex);
    if (state->done && waited == WaitResult::Ready) {
        error = state->error;
        return state->address;
    }
    error = waited == WaitResult::Woken ? kErrInterrupted : kErrTimedOut;
    return std::nullopt;
}

int LookupsInFlight() {
    return g_inFlight.load(std::memory_order_acquire); // pairs with the helpers' release
}

} // namespace Vuxo::Net
