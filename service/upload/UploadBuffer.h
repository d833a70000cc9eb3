// One buffer of an upload (the one being filled from the connection, or the one the write-behind writes
// to the disk), in pages taken from the system (PageBlock) and given back when it shrinks or goes, so
// that a flood of uploads leaves no memory behind in the allocator. Its bytes past a small floor are
// charged to the server-wide budget of buffers held by waiting connections (FormBodyBudget) under the
// client's address; when the budget has nothing left the buffer keeps the floor, so the upload goes on
// more slowly rather than failing. The floor is not charged: every connection may hold it, as it holds
// its thread.
// Owned by one upload; handed between its connection thread and a write-behind worker with the
// hand-over's lock (WriteBehindFile), never used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vuxo {

class FormBodyBudget;

class UploadBuffer {
public:
    // The size every buffer may have, charged to no budget.
    static constexpr size_t kFloor = 16 * 1024;

    UploadBuffer(FormBodyBudget& budget, std::string address);
    ~UploadBuffer();
    UploadBuffer(const UploadBuffer&) = delete;
    UploadBuffer& operator=(const UploadBuffer&) = delete;

    // Makes the buffer about `wanted` bytes (a power of two pages, at least the floor, at most what the
    // budget grants); what it held is lost. It keeps its size when that is the run `wanted` rounds up to,
    // so a steady upload does not map its buffer again and again; asked for the floor, it goes down to it.
    void Resize(size_t wanted);
    // Gives the pages and the budget back.
    void Free();
    void Swap(UploadBuffer& other) noexcept;

    char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // Bytes charged to the budget.
    int64_t GetCharged() const { return m_charged; }

private:
    FormBodyBudget* m_budget;
    std::string m_address;
    char* m_data = nullptr;
    size_t m_size = 0;
    int64_t m_charged = 0;
};

} // namespace Vuxo
