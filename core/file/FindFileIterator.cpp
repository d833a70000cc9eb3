#include "core/file/FindFileIterator.h"

#include "core/platform/fs/DirectoryReader.h"

namespace Vuxo {

struct FindFileIterator::Search : Found {
    DirectoryReader reader;
    DirectoryEntry entry; // kept, with the current name, so a walk does not allocate per entry

    // Reads up to the next entry that is not "." or ".."; at the end the stream is closed at once.
    void Advance() {
        while (reader.Next(entry)) {
            if (entry.name == "." || entry.name == "..") {
                continue;
            }
            current.name.assign(entry.name);
            current.size = 0;
            current.lastWriteTime = 0;
            current.kind = entry.kind;
            current.isLink = entry.isLink;
            PathInfo info;
            if (reader.QueryEntry(current.name, info)) {
                current.kind = info.kind;
                current.size = info.kind == PathKind::Regular ? info.size : 0;
                current.lastWriteTime = info.lastWriteTime;
            } else {
                // A dangling link, or an entry removed since it was read.
                current.kind = PathKind::Missing;
            }
            return;
        }
        reader.Close();
        current = FindFileData{};
        atEnd = true;
    }
};

FindFileIterator::FindFileIterator(const std::string& utf8Folder) {
    auto search = std::make_shared<Search>();
    if (utf8Folder.empty() || !search->reader.Open(utf8Folder)) {
        search->atEnd = true;
    } else {
        search->Advance();
    }
    m_search = std::move(search);
}

FindFileIterator::FindFileIterator(FileDescriptor folder) {
    auto search = std::make_shared<Search>();
    if (!search->reader.Open(std::move(folder))) {
        search->atEnd = true;
    } else {
        search->Advance();
    }
    m_search = std::move(search);
}

const FindFileData& FindFileIterator::None() {
    static const FindFileData kNone;
    return kNone;
}

void FindFileIterator::Advance() {
    static_cast<Search&>(*m_search).Advance();
}

} // namespace Vuxo
