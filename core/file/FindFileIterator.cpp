#include "core/file/FindFileIterator.h"

#include "core/platform/fs/DirectoryReader.h"

namespace Vuxo {

struct FindFileIterator::Search : Found {
    DirectoryReader reader;

    // Reads up to the next entry that is not "." or ".."; at the end the stream is closed at once. The
    // name is read into the current entry's, which keeps its storage, so a walk does not allocate per
    // entry.
    void Advance() {
        while (reader.Next(current.name, current.kind, current.isLink)) {
            if (current.name == "." || current.name == "..") {
                continue;
            }
            current.size = 0;
            current.lastWriteTime = 0;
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
