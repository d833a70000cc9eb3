// Writes an upload's bytes to its temporary file on a thread of its own, so that the connection thread
// receives (and searches for the part's end) the next buffer while the last one goes to the disk: the
// receive and the disk write, which took turns on one thread, overlap.
// The upload's connection thread owns it (on its stack, for one part) and is the only caller. A buffer
// handed over belongs to the writer until the next Write or Finish returns; the file is touched by the
// writer thread only between those calls, and by its owner only before the first and after Finish. The
// thread starts with the first buffer that is not the last, so a part that fits one buffer is written on
// the connection thread as before.
//
// A one-slot hand-over between the owner and the writer thread, under m_lock with one condition variable:
// - m_hasPending says who holds the slot (m_pending and m_pendingLength): the owner while it is false,
//   the writer thread while it is true. Only the holder reads or writes them, the writer outside the
//   lock, so they are not GUARDED_BY; the flip of m_hasPending under the lock hands them over and orders
//   them.
// - Write waits for the slot, swaps its buffer with the slot's (the owner gets the last written one back
//   to fill) and sets m_hasPending; the writer writes the slot outside the lock, then under it counts the
//   outcome and clears m_hasPending. So at most one buffer is in flight, and bytes reach the file in order.
// - After a failure (m_failed) nothing more is handed over; m_written counts only bytes written.
// - The writer writes what the slot holds before it looks at m_stopping, so the destructor's stop loses
//   no write handed over.
#pragma once

#include "core/platform/sync/Mutex.h"
#include "core/thread/AThread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vuxo {

class TemporaryUploadFile;

class WriteBehindFile : private AThread {
public:
    explicit WriteBehindFile(TemporaryUploadFile& file);
    // Waits for the write in flight, so the file is left to its owner.
    ~WriteBehindFile() override;

    // Hands over the first `length` bytes of `buffer` and gives back in `buffer` one that is free to
    // fill (its size as the writer left it). Waits while the writer still writes the one before. `last`:
    // no more bytes follow. False when a write failed (this one's or one before); nothing more is written.
    bool Write(std::vector<char>& buffer, size_t length, bool last);
    // Waits until every byte handed over is written; false when a write failed.
    bool Finish();
    // The bytes written to the file so far.
    int64_t GetWritten() const;

private:
    int Run() override;
    void Interrupt() override;
    bool WriteDirect(const std::vector<char>& buffer, size_t length);
    // Takes note of one write's outcome.
    void Count(bool written, size_t length) REQUIRES(m_lock);

    TemporaryUploadFile& m_file;
    mutable Mutex m_lock;
    std::condition_variable m_changed;
    std::vector<char> m_pending; // the slot: the writer thread's while m_hasPending, else the owner's
    size_t m_pendingLength = 0;  // the slot, as m_pending
    bool m_hasPending GUARDED_BY(m_lock) = false;
    bool m_failed GUARDED_BY(m_lock) = false;
    bool m_stopping GUARDED_BY(m_lock) = false;
    int64_t m_written GUARDED_BY(m_lock) = 0;
    bool m_started = false; // the owner's alone
};

} // namespace Vuxo
