#include "service/access/LoginGuard.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/text/TextEscaping.h"
#include "core/transfer/Clock.h"

#include <algorithm>
#include <functional>

namespace Vuxo {

namespace {

std::string_view CutName(std::string_view name) {
    return name.substr(0, LoginGuard::kMaxNameBytes);
}

std::string FailureLine(const std::string& address, const std::string& name, int count) {
    return "[" + address + "] " + Tr("로그인 실패") + ": " + EscapeControlCharacters(name) + " (" +
           std::to_string(count) + ")";
}

// Logged outside the table's lock: the log has locks of its own.
void Emit(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        Trace(LOG_WARNING, "%s", line.c_str());
    }
}

} // namespace

LoginGuard::LoginGuard(Clock& clock, size_t capacity)
    : m_clock(clock), m_capacity(std::max<size_t>(capacity, 1)) {}

int64_t LoginGuard::RetryAfterSeconds(const std::string& address) {
    if (!MayHaveEntry(address)) {
        return 0;
    }
    const int64_t now = m_clock.NowMs();
    std::vector<std::string> lines;
    int64_t wait = 0;
    {
        MutexLock lock(m_lock);
        SweepLocked(now, lines);
        const AddressEntry* entry = FindLocked(address);
        if (entry != nullptr && entry->heldUntilMs > now) {
            wait = (entry->heldUntilMs - now + 999) / 1000;
        }
    }
    Emit(lines);
    return wait;
}

void LoginGuard::RecordFailure(const std::string& address, std::string_view account) {
    const int64_t now = m_clock.NowMs();
    std::vector<std::string> lines;
    {
        MutexLock lock(m_lock);
        SweepLocked(now, lines);
        AddressEntry* found = FindLocked(address);
        AddressEntry& entry = found != nullptr ? *found : AddLocked(address, now, lines);
        if (now - entry.windowStartMs >= kWindowMs) {
            StartWindow(entry, now);
        }
        entry.lastFailureMs = now;
        ++entry.failures;
        AccountEntry& named = AccountOf(entry, CutName(account));
        ++named.failures;
        ++named.unlogged;
        if (named.loggedMs < 0 || now - named.loggedMs >= kWindowMs) {
            lines.push_back(FailureLine(address, named.name, named.unlogged));
            named.loggedMs = now;
            named.unlogged = 0;
        }
        if (entry.failures >= kFailureLimit) {
            const int64_t hold = HoldOff(entry, now);
            lines.push_back("[" + address + "] " + Tr("로그인 실패가 너무 많아 잠시 거부함") + " (" +
                            std::to_string(hold / 1000) + " s)");
        }
    }
    Emit(lines);
}

void LoginGuard::RecordSuccess(const std::string& address, std::string_view account) {
    if (!MayHaveEntry(address)) {
        return;
    }
    MutexLock lock(m_lock);
    const auto found = m_entries.find(address);
    if (found == m_entries.end()) {
        return;
    }
    AddressEntry& entry = found->second;
    const std::string_view name = CutName(account);
    bool unlogged = false;
    for (AccountEntry& named : entry.accounts) {
        if (named.name == name) {
            entry.failures = std::max(0, entry.failures - named.failures);
            named.failures = 0;
        }
        unlogged = unlogged || named.unlogged > 0;
    }
    if (entry.failures > 0) {
        return; // another account's failures stand
    }
    // The address starts over, holds included; failures not yet logged wait for their line.
    entry.holds = 0;
    if (!unlogged) {
        m_hints[HintSlot(found->first)].fetch_sub(1, std::memory_order_relaxed);
        m_entries.erase(found);
    }
}

size_t LoginGuard::GetAddressCount() const {
    MutexLock lock(m_lock);
    return m_entries.size();
}

size_t LoginGuard::HintSlot(const std::string& address) {
    return std::hash<std::string>{}(address) % kHintSlots;
}

bool LoginGuard::MayHaveEntry(const std::string& address) const {
    return m_hints[HintSlot(address)].load(std::memory_order_relaxed) != 0;
}

void LoginGuard::SweepLocked(int64_t now, std::vector<std::string>& lines) {
    if (now - m_sweptMs >= kLongestHoldMs) {
        m_sweptMs = now;
        DropExpiredLocked(now, lines);
    }
}

LoginGuard::AddressEntry* LoginGuard::FindLocked(const std::string& address) {
    const auto found = m_entries.find(address);
    return found == m_entries.end() ? nullptr : &found->second;
}

LoginGuard::AddressEntry& LoginGuard::AddLocked(const std::string& address, int64_t now,
                                                std::vector<std::string>& lines) {
    if (m_entries.size() >= m_capacity) {
        MakeRoomLocked(now, lines);
    }
    AddressEntry& entry = m_entries[address];
    entry.windowStartMs = now;
    m_hints[HintSlot(address)].fetch_add(1, std::memory_order_relaxed);
    return entry;
}

void LoginGuard::DropExpiredLocked(int64_t now, std::vector<std::string>& lines) {
    // Expired: neither a hold nor a failure for as long as the longest hold, so that nothing of it would
    // double the next hold. Its last line is long past, so what it did not log yet may go out now.
    std::erase_if(m_entries, [&](const auto& item) {
        const AddressEntry& entry = item.second;
        if (now - std::max(entry.heldUntilMs, entry.lastFailureMs) < kLongestHoldMs) {
            return false;
        }
        for (const AccountEntry& account : entry.accounts) {
            if (account.unlogged > 0) {
                lines.push_back(FailureLine(item.first, account.name, account.unlogged));
            }
        }
        m_hints[HintSlot(item.first)].fetch_sub(1, std::memory_order_relaxed);
        return true;
    });
}

void LoginGuard::MakeRoomLocked(int64_t now, std::vector<std::string>& lines) {
    DropExpiredLocked(now, lines);
    if (m_entries.size() < m_capacity) {
        return;
    }
    // The oldest eighth goes in one sweep, so that a crowd of new addresses pays for a sweep only now and
    // then. What they did not log yet is lost: only a crowd of addresses fills the table.
    std::vector<int64_t> times;
    times.reserve(m_entries.size());
    for (const auto& item : m_entries) {
        times.push_back(item.second.lastFailureMs);
    }
    const size_t drop = std::max<size_t>(m_entries.size() / 8, 1);
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(drop - 1), times.end());
    const int64_t cutoff = times[drop - 1];
    size_t dropped = 0;
    for (auto it = m_entries.begin(); it != m_entries.end() && dropped < drop;) {
        if (it->second.lastFailureMs <= cutoff) {
            m_hints[HintSlot(it->first)].fetch_sub(1, std::memory_order_relaxed);
            it = m_entries.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
}

void LoginGuard::StartWindow(AddressEntry& entry, int64_t startMs) {
    entry.windowStartMs = startMs;
    entry.failures = 0;
    for (AccountEntry& account : entry.accounts) {
        account.failures = 0;
    }
}

LoginGuard::AccountEntry& LoginGuard::AccountOf(AddressEntry& entry, std::string_view name) {
    for (AccountEntry& account : entry.accounts) {
        if (account.name == name) {
            return account;
        }
    }
    if (entry.accounts.size() >= kAccountsPerAddress) {
        // Its failures stay in the address's count; only the forgiving and the log line of it are lost.
        entry.accounts.erase(std::min_element(
            entry.accounts.begin(), entry.accounts.end(),
            [](const AccountEntry& a, const AccountEntry& b) { return a.failures < b.failures; }));
    }
    entry.accounts.push_back(AccountEntry{std::string(name)});
    return entry.accounts.back();
}

int64_t LoginGuard::HoldOff(AddressEntry& entry, int64_t now) {
    int64_t hold = kFirstHoldMs;
    for (int i = 0; i < entry.holds && hold < kLongestHoldMs; ++i) {
        hold *= 2;
    }
    hold = std::min(hold, kLongestHoldMs);
    entry.heldUntilMs = now + hold;
    ++entry.holds;
    // The next window starts when the hold ends: attempts during it are never checked.
    StartWindow(entry, entry.heldUntilMs);
    return hold;
}

} // namespace Vuxo
