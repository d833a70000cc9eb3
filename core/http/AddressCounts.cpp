/*
 * Keeps, under one mutex, how many connections each address has in the head and stalled states,
 * and binds each connection to those counts through AddressPlaces. TryAdd and Remove move a count
 * between zero and its cap, and drop an address once both of its counts are zero. AddStalled and
 * RemoveStalled also keep each stalled wait in a list per address and keep a server-wide total. At
 * that total's bound, EndOneStalled ends one quiet wait of the address with the longest list.
 * AddressPlaces records which places its connection holds, so GiveAll and its destructor give back
 * only those.
 */
#include "core/http/AddressCounts.h"

#include <algorithm>

namespace Vuxo {

void AddressCounts::SetCaps(int heads, int stalled, int stalledMost) {
    MutexLock lock(m_mutex);
    m_headCap = heads;
    m_stalledCap = stalled;
    // IsStalledFull reads this copy of the stalled cap without the lock. It is set together with
    // m_stalledCap.
    m_stalledCapHint.store(stalled, std::memory_order_relaxed);
    m_stalledMost = stalledMost;
}

bool AddressCounts::TryAdd(uint32_t address, AddressState state) {
    MutexLock lock(m_mutex);
    const int cap = state == AddressState::Head ? m_headCap : m_stalledCap;
    auto it = m_counts.find(address);
    if (it == m_counts.end()) {
        // An address with no entry is refused here without one being created. This keeps m_counts
        // to addresses with a count above zero.
        if (cap <= 0) {
            return false;
        }
        it = m_counts.emplace(address, Counts{}).first;
    }
    int& count = Of(it->second, state);
    if (count >= cap) {
        return false;
    }
    ++count;
    if (state == AddressState::Stalled) {
        m_stalledSum.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void AddressCounts::Remove(uint32_t address, AddressState state) {
    MutexLock lock(m_mutex);
    Decrement(address, state);
}

void AddressCounts::Decrement(uint32_t address, AddressState state) {
    auto it = m_counts.find(address);
    if (it == m_counts.end()) {
        return;
    }
    int& count = Of(it->second, state);
    // The sum drops only when a stalled count really goes down, so a Remove on a zero count leaves
    // it as it is.
    if (state == AddressState::Stalled && count > 0) {
        m_stalledSum.fetch_sub(1, std::memory_order_relaxed);
    }
    count = count > 0 ? count - 1 : 0;
    // The address leaves the map as soon as neither state counts anything.
    if (it->second.heads == 0 && it->second.stalled == 0) {
        m_counts.erase(it);
    }
}

int AddressCounts::Count(uint32_t address, AddressState state) const {
    MutexLock lock(m_mutex);
    auto it = m_counts.find(address);
    if (it == m_counts.end()) {
        return 0;
    }
    Counts counts = it->second;
    return Of(counts, state);
}

void AddressCounts::AddStalled(uint32_t address, StalledWait& wait, int64_t quietCutoffMs) {
    MutexLock lock(m_mutex);
    // One other wait is ended before this one is added. If no wait has been quiet since the
    // cutoff, none ends and the total passes the bound.
    if (m_stalledMost > 0 && m_stalledTotal >= m_stalledMost) {
        EndOneStalled(quietCutoffMs);
    }
    m_stalledWaits[address].push_back(&wait);
    // There is no cap check, so a stalled request is counted even past its address's cap.
    ++m_counts[address].stalled;
    m_stalledSum.fetch_add(1, std::memory_order_relaxed);
    ++m_stalledTotal;
}

void AddressCounts::RemoveStalled(uint32_t address, StalledWait& wait) {
    MutexLock lock(m_mutex);
    auto it = m_stalledWaits.find(address);
    if (it == m_stalledWaits.end()) {
        return;
    }
    std::vector<StalledWait*>& waits = it->second;
    auto found = std::find(waits.begin(), waits.end(), &wait);
    if (found == waits.end()) {
        return;
    }
    waits.erase(found);
    if (waits.empty()) {
        m_stalledWaits.erase(it);
    }
    Decrement(address, AddressState::Stalled);
    --m_stalledTotal;
}

void AddressCounts::EndOneStalled(int64_t quietCutoffMs) {
    // The address that holds the most is the likeliest to hold them on purpose; of its requests, the one
    // quiet longest is the one least likely to be read by anyone. Only a request quiet since the cutoff
    // may go: one whose client takes or sends anything is running, however slowly.
    const auto eligible = [quietCutoffMs](const StalledWait* wait) {
        return wait->QuietSinceMs() <= quietCutoffMs;
    };
    auto most = m_stalledWaits.end();
    for (auto it = m_stalledWaits.begin(); it != m_stalledWaits.end(); ++it) {
        // An address is chosen only if it holds at least one eligible wait, and a tie keeps the
        // one found first. For example, lists of 3 (none quiet) and 2 (one quiet) choose the list
        // of 2 in either order.
        const bool larger = most == m_stalledWaits.end() || it->second.size() > most->second.size();
        if (larger && std::any_of(it->second.begin(), it->second.end(), eligible)) {
            most = it;
        }
    }
    if (most == m_stalledWaits.end()) {
        return;
    }
    std::vector<StalledWait*>& waits = most->second;
    // Picks the smallest QuietSinceMs. It is no later than that of the eligible wait the list
    // holds, so the pick is eligible too.
    auto quietest = std::min_element(waits.begin(), waits.end(), [](StalledWait* a, StalledWait* b) {
        return a->QuietSinceMs() < b->QuietSinceMs();
    });
    StalledWait* victim = *quietest;
    const uint32_t address = most->first;
    waits.erase(quietest);
    if (waits.empty()) {
        m_stalledWaits.erase(most);
    }
    Decrement(address, AddressState::Stalled);
    --m_stalledTotal;
    // Runs last, once the wait is out of both maps, so a later RemoveStalled for it finds nothing.
    victim->EndForRoom();
}

bool AddressCounts::IsStalledFull(uint32_t address) const {
    // No address can be full while the whole server has fewer stalled requests than one may hold.
    if (m_stalledSum.load(std::memory_order_relaxed) < m_stalledCapHint.load(std::memory_order_relaxed)) {
        return false;
    }
    MutexLock lock(m_mutex);
    auto it = m_counts.find(address);
    // The exact count is read under the lock; the check above only rules out a full address early.
    return it != m_counts.end() && it->second.stalled >= m_stalledCap;
}

void AddressPlaces::Bind(AddressCounts* counts, uint32_t address, bool holdsHead) {
    // Gives back what was held under the previous binding before the counts and address change.
    GiveAll();
    m_counts = counts;
    m_address = address;
    m_head = holdsHead && counts != nullptr;
}

bool AddressPlaces::Take(AddressState state) {
    bool& held = Held(state);
    if (!held && m_counts != nullptr) {
        held = m_counts->TryAdd(m_address, state);
        // Stores m_stalled whichever state was asked for, so IsStalled shows what is held now.
        m_stalledNow.store(m_stalled, std::memory_order_relaxed);
        return held;
    }
    return true;
}

void AddressPlaces::TakeStalled(StalledWait& wait, int64_t quietCutoffMs) {
    if (!m_stalled && m_counts != nullptr) {
        m_counts->AddStalled(m_address, wait, quietCutoffMs);
        m_stalled = true;
        m_stalledNow.store(true, std::memory_order_relaxed);
        m_stalledWait = &wait;
    }
}

void AddressPlaces::Give(AddressState state) {
    bool& held = Held(state);
    if (!held) {
        return;
    }
    held = false;
    m_stalledNow.store(m_stalled, std::memory_order_relaxed);
    // A place taken through TakeStalled is given back through its wait, which also removes it from
    // the list and the total.
    if (state == AddressState::Stalled && m_stalledWait != nullptr) {
        m_counts->RemoveStalled(m_address, *m_stalledWait);
        m_stalledWait = nullptr;
        return;
    }
    m_counts->Remove(m_address, state);
}

void AddressPlaces::GiveAll() {
    Give(AddressState::Head);
    Give(AddressState::Stalled);
}

} // namespace Vuxo
