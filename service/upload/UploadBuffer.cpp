/*
 * Maps the buffer's pages and keeps the budget charge equal to its size above the floor. Resize
 * frees the old pages, reserves, rounds down to what the grant covers and maps. Free gives back
 * both the pages and the charge.
 */
#include "service/upload/UploadBuffer.h"

#include "core/http/FormBodyBudget.h"
#include "core/platform/memory/PageBlock.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace Vuxo {

UploadBuffer::UploadBuffer(FormBodyBudget& budget, std::string address)
    : m_budget(&budget), m_address(std::move(address)) {}

UploadBuffer::~UploadBuffer() {
    Free();
}

void UploadBuffer::Free() {
    UnmapPages(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    if (m_charged > 0) {
        m_budget->Release(m_address, m_charged);
        m_charged = 0;
    }
}

void UploadBuffer::Resize(size_t wanted) {
    // Whole power-of-two runs of pages, the sizes the page blocks keep for reuse.
    wanted = PageRun(std::max(wanted, kFloor));
    if (m_data != nullptr && m_size == wanted) {
        return;
    }
    // Freeing first hands the old charge back, so the new reservation can count on it.
    Free();
    const int64_t granted = m_budget->ReserveUpTo(m_address, static_cast<int64_t>(wanted - kFloor));
    // The largest run that the grant covers; what falls short of it goes back.
    const size_t size = std::bit_floor((kFloor + static_cast<size_t>(granted)) / PageSize()) * PageSize();
    const int64_t usable = static_cast<int64_t>(size - kFloor);
    if (granted > usable) {
        m_budget->Release(m_address, granted - usable);
    }
    // Set before mapping, so that the Free on failure hands the charge back.
    m_charged = usable;
    m_data = static_cast<char*>(MapPages(size));
    if (m_data == nullptr) {
        Free();
        throw std::bad_alloc();
    }
    m_size = size;
}

void UploadBuffer::Swap(UploadBuffer& other) noexcept {
    std::swap(m_budget, other.m_budget);
    std::swap(m_address, other.m_address);
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_charged, other.m_charged);
}

} // namespace Vuxo
