/*
 * Keeps the process-wide byte budget under one mutex. Reserve takes all or nothing and ReserveUpTo
 * takes what fits; both go through Take, which adds to the total and to the address's entry.
 * Release subtracts from both and removes the address's entry once it reaches zero, so the map
 * holds only addresses that still hold bytes.
 */
#include "core/http/FormBodyBudget.h"

#include <algorithm>

namespace Vuxo {

// A function-local static is built on the first call, and C++ makes that construction safe when
// several threads call at once. It uses the default limits: 64 MiB in all, and a quarter of that
// for one address.
FormBodyBudget& FormBodyBudget::Shared() {
    static FormBodyBudget budget;
    return budget;
}

void FormBodyBudget::SetLimits(int64_t limit, int64_t addressShare) {
    MutexLock lock(m_mutex);
    m_limit = limit;
    m_addressShare = addressShare;
}

int64_t FormBodyBudget::HeldBy(const std::string& address) const {
    const auto found = m_heldByAddress.find(address);
    return found != m_heldByAddress.end() ? found->second : 0;
}

// The caller holds m_mutex. Zero or negative amounts are skipped, so no address gets an entry of
// zero or below.
void FormBodyBudget::Take(const std::string& address, int64_t bytes) {
    if (bytes > 0) {
        m_held += bytes;
        m_heldByAddress[address] += bytes;
    }
}

bool FormBodyBudget::Reserve(const std::string& address, int64_t bytes) {
    MutexLock lock(m_mutex);
    // Each test compares the request with what is left instead of adding it to what is held. For
    // example, with a 64 MiB limit and 60 MiB held, asking for 5 MiB fails because 5 > 4.
    if (bytes < 0 || bytes > m_limit - m_held || bytes > m_addressShare - HeldBy(address)) {
        return false;
    }
    Take(address, bytes);
    return true;
}

int64_t FormBodyBudget::ReserveUpTo(const std::string& address, int64_t bytes) {
    MutexLock lock(m_mutex);
    // If 1 MiB is asked, 3 MiB is left under the limit, and the address has 0.5 MiB left of its
    // share, then 0.5 MiB is taken. The result is floored at 0 because the room goes negative
    // after SetLimits lowers a bound below what is already held.
    const int64_t taken =
        std::max<int64_t>(std::min({bytes, m_limit - m_held, m_addressShare - HeldBy(address)}), 0);
    Take(address, taken);
    return taken;
}

void FormBodyBudget::Release(const std::string& address, int64_t bytes) {
    MutexLock lock(m_mutex);
    m_held -= bytes;
    const auto found = m_heldByAddress.find(address);
    if (found != m_heldByAddress.end() && (found->second -= bytes) <= 0) {
        m_heldByAddress.erase(found);
    }
}

int64_t FormBodyBudget::GetHeld() const {
    MutexLock lock(m_mutex);
    return m_held;
}

int64_t FormBodyBudget::GetHeld(const std::string& address) const {
    MutexLock lock(m_mutex);
    return HeldBy(address);
}

} // namespace Vuxo
