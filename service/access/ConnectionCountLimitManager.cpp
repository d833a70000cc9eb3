/*
 * Counts current holders in total and per address, in a vector of address entries guarded by
 * m_lock. Acquire checks both limits, raises the counts and stamps the token with its entry's
 * index and the current generation. The token later calls Release with those values. ResetCounts
 * raises the generation so that older tokens become no-ops, and Release trims only trailing
 * zero-count entries so stored indices stay valid.
 */
#include "service/access/ConnectionCountLimitManager.h"

#include <algorithm>
#include <utility>

namespace Vuxo {

CounterToken::CounterToken(CounterToken&& other) noexcept
    : m_manager(std::exchange(other.m_manager, nullptr)), m_index(other.m_index),
      m_generation(other.m_generation) {}

CounterToken& CounterToken::operator=(CounterToken&& other) noexcept {
    if (this != &other) {
        Release();
        m_manager = std::exchange(other.m_manager, nullptr);
        m_index = other.m_index;
        m_generation = other.m_generation;
    }
    return *this;
}

void CounterToken::Release() {
    if (ICounterTokenManager* manager = std::exchange(m_manager, nullptr)) {
        manager->Release(m_index, m_generation);
    }
}

void ConnectionCountLimitManager::SetTotalLimit(bool use, int limit) {
    MutexLock lock(m_lock);
    m_totalLimit = use ? limit : kNoLimit;
}

void ConnectionCountLimitManager::SetPerIPLimit(bool use, int limit) {
    MutexLock lock(m_lock);
    m_perAddressLimit = use ? limit : kNoLimit;
}

void ConnectionCountLimitManager::Acquire(CounterToken& token, const std::string& address) {
    // Release takes m_lock itself, so the token's old count is given back before the lock is taken
    // here.
    token.Release();
    MutexLock lock(m_lock);
    if (m_totalCount >= m_totalLimit) {
        throw ConnectionCountLimitException(ConnectionCountLimitException::kTotalLimit);
    }
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&address](const AddressEntry& candidate) {
        return candidate.address == address;
    });
    const bool isNew = entry == m_entries.end();
    // A new address is refused only when the per-address limit is 0 or below. An existing entry,
    // even one left at count 0, is refused once its count reaches the limit: with limit 2 and
    // count 2, the third request throws.
    if (isNew ? m_perAddressLimit <= 0 : entry->count >= m_perAddressLimit) {
        // A refused new address leaves no entry behind, so refusals cannot make the table grow.
        throw ConnectionCountLimitException(ConnectionCountLimitException::kPerAddressLimit);
    }
    if (isNew) {
        entry = m_entries.insert(m_entries.end(), AddressEntry{address, 0});
    }
    ++m_totalCount;
    ++entry->count;
    token.m_manager = this;
    // Entries are only appended or popped from the back, so this position keeps naming the same
    // entry while the token holds its count.
    token.m_index = static_cast<unsigned>(entry - m_entries.begin());
    token.m_generation = m_generation;
}

void ConnectionCountLimitManager::Release(unsigned index, uint32_t generation) {
    MutexLock lock(m_lock);
    if (generation != m_generation) {
        return; // taken before ResetCounts: its count is already forgotten
    }
    if (m_totalCount > 0) {
        --m_totalCount;
    }
    if (index < m_entries.size() && m_entries[index].count > 0) {
        --m_entries[index].count;
    }
    // Only trailing entries go, so the index of every live token still names its entry.
    while (!m_entries.empty() && m_entries.back().count <= 0) {
        m_entries.pop_back();
    }
}

void ConnectionCountLimitManager::ResetCounts() {
    MutexLock lock(m_lock);
    m_totalCount = 0;
    m_entries.clear();
    // Without the new generation, old tokens would lower counts that now belong to newer holders.
    ++m_generation;
}

int ConnectionCountLimitManager::GetTotalCount() const {
    MutexLock lock(m_lock);
    return m_totalCount;
}

int ConnectionCountLimitManager::GetAddressCount(const std::string& address) const {
    MutexLock lock(m_lock);
    for (const AddressEntry& entry : m_entries) {
        if (entry.address == address) {
            return entry.count;
        }
    }
    return 0;
}

std::size_t ConnectionCountLimitManager::GetAddressEntryCount() const {
    MutexLock lock(m_lock);
    return m_entries.size();
}

} // namespace Vuxo
