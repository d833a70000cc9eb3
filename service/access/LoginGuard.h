// LoginGuard: slows password guessing without holding a thread. The dispatcher reports every log-in that
// failed (no such account or a wrong password) and every one that succeeded, and asks before it checks
// credentials whether the client's address is held off. Ten failures from one address within a minute
// hold that address off: every request of it that carries credentials is answered at once (429 with
// Retry-After) for a minute, then two, four, ... up to 15 minutes for each further hold (an address
// without a hold or a failure for 15 minutes is forgotten, and starts from a minute again). A right
// password forgives the failures its address made on that account; an address with nothing left to
// forgive starts over. Other addresses are never held off by it, so a right password from another address
// always counts.
// Failures go to the log, escaped, at most one line per address and account a minute, with the number of
// failures since the previous line (those of the last minute go out with the next line, or when the
// address is forgotten).
//
// Memory is bounded server-wide: at most `capacity` addresses, each with at most kAccountsPerAddress
// accounts (names cut to kMaxNameBytes). A full table first drops what has expired, then makes room by
// dropping the eighth of the addresses whose latest failures are oldest (so the sweep is rare); an
// address over its account bound drops the account with the fewest failures.
//
// Owned by the server object; connection threads call it. One mutex guards the table; a request from an
// address that has no entry in it (the common case) asks without taking the lock (m_hints).
#pragma once

#include "core/platform/sync/Mutex.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vuxo {

class Clock;

class LoginGuard {
public:
    static constexpr int kFailureLimit = 10;           // failures within a window that hold off
    static constexpr int64_t kWindowMs = 60 * 1000;    // the window, and the least time between log lines
    static constexpr int64_t kFirstHoldMs = 60 * 1000; // the first hold; each further one doubles
    static constexpr int64_t kLongestHoldMs = 15 * 60 * 1000;
    static constexpr size_t kDefaultCapacity = 4096;
    static constexpr size_t kAccountsPerAddress = 8;
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kHintSlots = 4096;

    // `clock` is not owned and must outlive the guard.
    explicit LoginGuard(Clock& clock, size_t capacity = kDefaultCapacity);

    // Seconds until `address` may try again (rounded up), 0 when it is not held off.
    int64_t RetryAfterSeconds(const std::string& address);
    // A failed log-in of `account` from `address`; logs as described above.
    void RecordFailure(const std::string& address, std::string_view account);
    // A log-in of `account` from `address` that succeeded.
    void RecordSuccess(const std::string& address, std::string_view account);

    size_t GetAddressCount() const;

private:
    struct AccountEntry {
        std::string name;
        int failures = 0;      // within the address's window
        int unlogged = 0;      // since the last log line
        int64_t loggedMs = -1; // time of the last log line, -1 before any
    };
    struct AddressEntry {
        int64_t windowStartMs = 0;
        int failures = 0; // within the window
        int64_t heldUntilMs = 0;
        int holds = 0; // holds so far, for the doubling
        int64_t lastFailureMs = 0;
        std::vector<AccountEntry> accounts;
    };

    static size_t HintSlot(const std::string& address);
    bool MayHaveEntry(const std::string& address) const;
    AddressEntry* FindLocked(const std::string& address) REQUIRES(m_lock);
    // Drops what expired, at most once in the longest hold.
    void SweepLocked(int64_t now, std::vector<std::string>& lines) REQUIRES(m_lock);
    // A new entry; a full table makes room first. Lines to log go to `lines`.
    AddressEntry& AddLocked(const std::string& address, int64_t now, std::vector<std::string>& lines)
        REQUIRES(m_lock);
    void MakeRoomLocked(int64_t now, std::vector<std::string>& lines) REQUIRES(m_lock);
    void DropExpiredLocked(int64_t now, std::vector<std::string>& lines) REQUIRES(m_lock);
    static AccountEntry& AccountOf(AddressEntry& entry, std::string_view name);
    static void StartWindow(AddressEntry& entry, int64_t startMs);
    // Holds the address off; the length of the hold.
    static int64_t HoldOff(AddressEntry& entry, int64_t now);

    Clock& m_clock;
    const size_t m_capacity;
    mutable Mutex m_lock;
    std::unordered_map<std::string, AddressEntry> m_entries GUARDED_BY(m_lock);
    int64_t m_sweptMs GUARDED_BY(m_lock) = 0; // when expired entries were last dropped
    // For each slot of an address's hash, the entries whose address falls there: changed under the lock
    // with the table, read without it, so that an address that has no entry (every one that never failed,
    // but for a rare shared slot) skips the lock. Relaxed: a stale zero only lets through a request that
    // came at the same moment as the failure that made the entry, as if it had come just before.
    std::array<std::atomic<uint32_t>, kHintSlots> m_hints{};
};

} // namespace Vuxo
