// Writes an upload's bytes to its temporary file on a worker of the write-behind pool, so that the
// connection thread receives (and searches for the part's end) the next buffer while the last one goes to
// the disk: the receive and the disk write, which took turns on one thread, overlap.
// The upload's connection thread owns it (on its stack, for one part) and is the only caller. A buffer
// handed over belongs to the writer until the next Write or Finish returns; the file is touched by a
// worker only between those calls, and by its owner only before the first and after Finish. The last
// bytes of a part, the bytes that came before a wait on the client, and any buffer when the pool has no
// worker to give are written on the connection thread.
//
// A one-slot hand-over between the owner and the pool's worker, under m_lock with one condition variable:
// - m_hasPending says who holds the slot (m_pending and m_pendingLength): the owner while it is false,
//   the worker while it is true. Only the holder reads or writes them, the worker outside the lock, so
//   they are not GUARDED_BY; the flip of m_hasPending under the lock hands them over and orders them.
// - Write waits for the slot, swaps its buffer with the slot's (the owner gets the last written one back
//   to fill) and sets m_hasPending, then queues the job; the worker writes the slot outside the lock, then
//   under it counts the outcome and clears m_hasPending, its last touch of this object. So at most one
//   buffer is in flight, and bytes reach the file in order.
// - After a failure (m_failed) nothing more is handed over; m_written counts only bytes written.
#pragma once

#include "core/platform/sync/Mutex.h"
#include "service/upload/UploadBuffer.h"
#include "service/upload/WriteBehindPool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vuxo {

class FormBodyBudget;
class TemporaryUploadFile;

class WriteBehindFile : private WriteBehindJob {
public:
    // The slot's buffer is charged to `budget` under `address`, as the owner's is.
    WriteBehindFile(TemporaryUploadFile& file, FormBodyBudget& budget, const std::string& address,
                    WriteBehindPool& pool = WriteBehindPool::Shared());
    // Waits for the write in flight, so the file is left to its owner.
    ~WriteBehindFile();
    WriteBehindFile(const WriteBehindFile&) = delete;
    WriteBehindFile& operator=(const WriteBehindFile&) = delete;

    // Hands over the first `length` bytes of `buffer` and gives back in `buffer` one that is free to
    // fill (its size as the writer left it). Waits while the writer still writes the one before. `now`:
    // written on this thread before the call returns, the buffer kept and the spare one given back (the
    // last bytes, or bytes that must be on the disk before the owner waits). False when a write failed
    // (this one's or one before); nothing more is written then.
    bool Write(UploadBuffer& buffer, size_t length, bool now);
    // Waits until every byte handed over is written; false when a write failed.
    bool Finish();
    // The bytes written to the file so far.
    int64_t GetWritten() const;

private:
    void RunWrite() override;
    bool WriteDirect(const char* data, size_t length);
    // Takes note of one write's outcome.
    void Count(bool written, size_t length) REQUIRES(m_lock);

    TemporaryUploadFile& m_file;
    WriteBehindPool& m_pool;
    mutable Mutex m_lock;
    std::condition_variable m_changed;
    UploadBuffer m_pending;     // the slot: the worker's while m_hasPending, else the owner's
    size_t m_pendingLength = 0; // the slot, as m_pending
    bool m_hasPending GUARDED_BY(m_lock) = false;
    bool m_failed GUARDED_BY(m_lock) = false;
    int64_t m_written GUARDED_BY(m_lock) = 0;
};

} // namespace Vuxo
