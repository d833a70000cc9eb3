/*
 * Reads archive files ahead of sending, on a worker thread. The reader takes a free block index,
 * fills it from a ListedContent, folds it into a running CRC-32 and queues it as a chunk. The
 * request's thread waits for chunks in order, hands each on and returns its block to the free
 * list. One mutex and condition variable cover the free list, the ready queue, the stop flag and
 * any captured exception, and each change is signalled with notify_all. Without a thread, files
 * are read synchronously into block 0.
 */
#include "plugin/sdk/ReadAheadContent.h"

#include "core/thread/AThread.h"
#include "plugin/sdk/Crc32.h"

#include <stdexcept>
#include <utility>

namespace Vuxo {

class ReadAheadContent::Reader final : public AThread {
public:
    explicit Reader(ReadAheadContent& owner) : m_owner(owner) {
        // It only reads and sums blocks: a small stack, as the connection threads have.
        SetStackSize(512 * 1024);
    }
    // Stopping here, while the owner's members still exist, keeps the reader from using them after
    // they are gone.
    ~Reader() override { Stop(); }
    int Run() override {
        m_owner.ReadAll();
        return 0;
    }

protected:
    void Interrupt() override { m_owner.StopReading(); }

private:
    ReadAheadContent& m_owner;
};

ReadAheadContent::ReadAheadContent(size_t fileCount, Open open, size_t blockSize, size_t blockCount)
    : m_fileCount(fileCount), m_open(std::move(open)), m_blockSize(blockSize),
      m_storage(new char[blockSize * blockCount]) {
    // Every block starts free. TakeFreeBlock pops from the back, so the highest index is used
    // first.
    for (size_t i = 0; i < blockCount; ++i) {
        m_free.push_back(static_cast<int>(i));
    }
    // With no files, no reading thread is started.
    if (fileCount == 0) {
        return;
    }
    m_reader = std::make_unique<Reader>(*this);
    if (!m_reader->Start()) {
        // No thread to be had (the process is at its limit): SendNext reads on the request's thread.
        m_reader.reset();
    }
}

ReadAheadContent::~ReadAheadContent() {
    m_reader.reset(); // stops the reading thread and joins it
}

void ReadAheadContent::StopReading() {
    {
        MutexLock lock(m_lock);
        // The flag is set under the lock so a waiter cannot test its predicate and then miss the
        // wakeup.
        m_stop = true;
    }
    m_changed.notify_all();
}

bool ReadAheadContent::ReadFile(size_t index, const std::function<int()>& takeBlock,
                                const std::function<void(const Chunk&)>& emit) {
    const File file = m_open(index);
    ListedContent content(file.source.get(), file.listedSize);
    // The CRC is preset to all ones and never inverted here, and Result carries this running
    // value.
    uint32_t crc = 0xFFFFFFFF;
    do { // once even for an empty file, whose only chunk carries its result
        Chunk chunk;
        chunk.block = takeBlock();
        if (chunk.block < 0) {
            return false;
        }
        char* data = BlockData(chunk.block);
        // Each chunk is at most one block; e.g. a 600 KiB file with 256 KiB blocks gives 256, 256
        // and 88 KiB chunks, the last one marked.
        chunk.length = content.Next(data, m_blockSize);
        crc = Crc32Update(crc, data, chunk.length);
        chunk.last = content.Done();
        if (chunk.last) {
            // Intact is asked only once the content is Done, as ListedContent requires.
            chunk.result = Result{crc, content.Intact()};
        }
        emit(chunk);
    } while (!content.Done());
    return true;
}

void ReadAheadContent::ReadAll() {
    try {
        const auto take = [this] { return TakeFreeBlock(); };
        const auto publish = [this](const Chunk& chunk) { Publish(chunk); };
        // All the work happens in the loop condition, which ends the loop when ReadFile reports a
        // stop.
        for (size_t index = 0; index < m_fileCount && ReadFile(index, take, publish); ++index) {
        }
    } catch (...) {
        MutexLock lock(m_lock);
        m_failure = std::current_exception();
        m_changed.notify_all();
    }
}

int ReadAheadContent::TakeFreeBlock() {
    MutexLock lock(m_lock);
    // Waits until a block is given back or the stop flag is set.
    m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return m_stop || !m_free.empty(); });
    if (m_stop) {
        return -1;
    }
    const int block = m_free.back();
    m_free.pop_back();
    return block;
}

void ReadAheadContent::Publish(const Chunk& chunk) {
    {
        MutexLock lock(m_lock);
        m_ready.push_back(chunk);
    }
    m_changed.notify_all();
}

ReadAheadContent::Chunk ReadAheadContent::WaitForChunk() {
    MutexLock lock(m_lock);
    // Chunks already queued are delivered before a stored failure is rethrown.
    m_changed.wait(lock.Native(), [this]() REQUIRES(m_lock) { return !m_ready.empty() || m_failure; });
    if (m_ready.empty()) {
        std::rethrow_exception(m_failure);
    }
    const Chunk chunk = m_ready.front();
    m_ready.pop_front();
    return chunk;
}

void ReadAheadContent::GiveBack(int block) {
    {
        MutexLock lock(m_lock);
        m_free.push_back(block);
    }
    m_changed.notify_all();
}

ReadAheadContent::Result ReadAheadContent::SendNext(const Sink& sink) {
    Result result;
    SendChunks([&](const Chunk& chunk) {
        if (chunk.length > 0) {
            // An empty file's only chunk has length 0 and does not reach the sink, but its result
            // is still kept.
            sink(BlockData(chunk.block), chunk.length);
        }
        // Earlier chunks carry a default Result, and the last chunk's result overwrites it.
        result = chunk.result;
    });
    return result;
}

void ReadAheadContent::SendNextWhole(
    const std::function<void(const Result& result, const char* data, size_t length)>& send) {
    SendChunks([&](const Chunk& chunk) {
        if (!chunk.last) {
            // A file larger than a block has a first chunk that is not last, so this throws before
            // anything is sent.
            throw std::logic_error("ReadAheadContent: the file does not fit one block");
        }
        send(chunk.result, BlockData(chunk.block), chunk.length);
    });
}

void ReadAheadContent::SendChunks(const std::function<void(const Chunk& chunk)>& take) {
    if (m_nextToSend >= m_fileCount) {
        throw std::logic_error("ReadAheadContent: every file was sent already");
    }
    // The index is claimed before any chunk is read or sent.
    const size_t index = m_nextToSend++;
    if (!m_reader) {
        // Without a reader every chunk goes into block 0. That block can be reused because take is
        // done with each chunk before the next is read.
        ReadFile(
            index, [] { return 0; }, take);
        return;
    }
    for (;;) {
        const Chunk chunk = WaitForChunk();
        take(chunk);
        // The block is given back only after take, so the reader cannot overwrite data still being
        // sent.
        GiveBack(chunk.block);
        if (chunk.last) {
            return;
        }
    }
}

} // namespace Vuxo
