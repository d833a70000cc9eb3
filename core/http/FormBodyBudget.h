// The bytes of the buffers that connections hold while they wait on their clients, which all connections
// may hold at once, and the share of them that the connections of one client address may hold: the
// url-encoded form bodies, and the receive and write-behind buffers of uploads. A form takes its body's
// bytes as they arrive (not as announced: a client that announces a large body and sends nothing holds
// nothing); an upload takes what the budget can spare of the buffer it would like (ReserveUpTo) and does
// with a small one when nothing is left. Each gives its bytes back when it ends, so that neither many
// connections nor one address's connections can take the process's memory or keep every other client's
// form or upload out. Process-wide; one mutex, taken once per piece of a body received or buffer resized;
// safe from any thread.
#pragma once

#include "core/platform/sync/Mutex.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Vuxo {

class FormBodyBudget {
public:
    static constexpr int64_t kDefaultLimit = 64 * 1024 * 1024;
    // A quarter: two of the largest forms a request may send, or eight fast uploads' buffers.
    static constexpr int64_t kDefaultAddressShare = kDefaultLimit / 4;

    explicit FormBodyBudget(int64_t limit = kDefaultLimit, int64_t addressShare = kDefaultAddressShare)
        : m_limit(limit), m_addressShare(addressShare) {}
    FormBodyBudget(const FormBodyBudget&) = delete;
    FormBodyBudget& operator=(const FormBodyBudget&) = delete;

    // The budget every request draws from.
    static FormBodyBudget& Shared();
    // New bounds, for what is taken from now on (what is held stays held).
    void SetLimits(int64_t limit, int64_t addressShare);

    // False (nothing taken) when `bytes` more would pass the limit or the share of `address`.
    bool Reserve(const std::string& address, int64_t bytes);
    // Takes as much of `bytes` as fits the limit and the share of `address` (0 to bytes): what it took.
    int64_t ReserveUpTo(const std::string& address, int64_t bytes);
    void Release(const std::string& address, int64_t bytes);
    int64_t GetHeld() const;
    int64_t GetHeld(const std::string& address) const;

private:
    // What `address` holds now.
    int64_t HeldBy(const std::string& address) const REQUIRES(m_mutex);
    void Take(const std::string& address, int64_t bytes) REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    int64_t m_limit GUARDED_BY(m_mutex);
    int64_t m_addressShare GUARDED_BY(m_mutex);
    int64_t m_held GUARDED_BY(m_mutex) = 0;
    std::unordered_map<std::string, int64_t> m_heldByAddress GUARDED_BY(m_mutex); // above zero only
};

} // namespace Vuxo
