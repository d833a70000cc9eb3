/*
 * Reads one archive entry's file. PlainFileSource wraps a single descriptor opened beneath a root
 * folder. ListedContent pulls exactly the listed byte count from any ContentSource and pads with
 * zeros once the file runs short. StreamListedContent drives that loop into a sink.
 */
#include "plugin/sdk/ContentSource.h"

#include "core/platform/fs/FileCalls.h"

#include <algorithm>
#include <cstring>

namespace Vuxo {

bool PlainFileSource::Open(const std::string& root, const std::string& inside) {
    m_file = OpenSequentialReaderBeneath(root, inside);
    return m_file.IsValid();
}

size_t PlainFileSource::Read(void* buffer, size_t count) {
    // A closed or failed source reads as empty, which ListedContent treats as an early end of the
    // file.
    return m_file.IsValid() ? ReadFully(m_file.Get(), buffer, count) : 0;
}

int64_t PlainFileSource::GetSize() {
    return m_file.IsValid() ? GetDescriptorSize(m_file.Get()) : -1;
}

size_t ListedContent::Next(char* block, size_t capacity) {
    // The comparison is done in uint64_t so a remaining count larger than size_t compares
    // correctly; e.g. 300 KiB left with a 256 KiB block gives want = 256 KiB.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_remaining, capacity));
    const size_t got = m_exhausted ? 0 : m_source->Read(block, want);
    if (got < want) {
        // The file ended early or failed: zeros stand in for the rest, and it is not read again.
        std::memset(block + got, 0, want - got);
        m_exhausted = true;
        m_intact = false;
    }
    // The full want is consumed even when padded, so Done is reached after exactly listedSize
    // bytes in all.
    m_remaining -= want;
    return want;
}

bool ListedContent::Intact() {
    // GetSize is asked only while still intact. A source that ran short has already failed, and a
    // null source starts not intact, so GetSize is never called on null.
    if (m_intact && m_source->GetSize() != static_cast<int64_t>(m_listedSize)) {
        m_intact = false; // it grew (or shrank and grew) since the listing
    }
    return m_intact;
}

bool StreamListedContent(ContentSource* source, uint64_t listedSize, std::vector<char>& buffer,
                         const std::function<void(const char* data, size_t length)>& sink) {
    ListedContent content(source, listedSize);
    while (!content.Done()) {
        sink(buffer.data(), content.Next(buffer.data(), buffer.size()));
    }
    return content.Intact();
}

} // namespace Vuxo
