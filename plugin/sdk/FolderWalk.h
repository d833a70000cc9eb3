// A depth-first walk over a folder tree that keeps the folders still to finish in a list of its own, so
// that the depth of a tree (anyone with the upload right can make one thousands of levels deep) never
// decides the depth of the stack: the plug-ins run on connection threads with small stacks. Entries come
// in the order a recursive walk gives them: a folder's entries by name, a sub-folder's contents right
// after the sub-folder itself. Only the folder being read is open; those it lies in are kept as their
// entry lists, so a deep walk holds no descriptors. The caller opens each folder (from the walk's paths)
// with the file layer's DirectoryReader and hands it to Enter. Only regular files and folders are ever
// reported: a FIFO or device would block or stream for ever, and a symbolic link to a folder is left out
// so that no walk can loop through links (Enter refuses bind-mount loops). Owned by the function that
// walks; one thread.
#pragma once

#include "core/platform/fs/DirectoryReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vuxo {

// What the walks and the archive formats know of a regular file or folder.
struct EntryStatus {
    bool isDirectory = false;
    uint64_t size = 0;          // 0 for folders
    int64_t modified = 0;       // last write, seconds since 1970 (UTC)
    bool ownerWritable = false; // the owner may write it
    uint64_t device = 0;
    uint64_t inode = 0;
    bool throughLink = false; // a listed entry reached through a symbolic link
};

// The status of a regular file or folder as the file layer found it; false for anything else.
bool ToEntryStatus(const PathInfo& info, EntryStatus& out);
// The status of the regular file or folder `path`, following symbolic links. False for anything else or
// when it cannot be had.
bool GetEntryStatus(const std::string& path, EntryStatus& out);

// A listed entry of a folder: its name and what the listing found of it.
struct WalkEntry {
    std::string name;
    EntryStatus status;
};

class FolderWalk {
public:
    // Enters the open folder `folder` whose path is `rel` ("" for the folder the walk starts at, else
    // the path Next just gave): its regular files and folders ("." and ".." left out; symbolic links to
    // files followed, to folders left out), sorted by name byte by byte so that archives come out the same
    // every time, come next. False, and nothing entered, when its own status cannot be had or when it is
    // one of the folders the walk is inside of (reached again below itself through a bind mount).
    bool Enter(const std::string& rel, DirectoryReader& folder);
    // The status of the folder entered last (after a successful Enter).
    const EntryStatus& GetEnteredStatus() const { return m_folders.back().self; }
    // Leaves out the rest of the folder entered last.
    void Leave();
    // The next entry: its path ("/"-separated, relative to the start's own path) and what its folder's
    // listing said of it. False once every folder entered is finished.
    bool Next(std::string& rel, WalkEntry& entry);

private:
    struct Folder {
        std::vector<WalkEntry> entries;
        size_t next = 0;
        size_t prefixLength = 0; // of the prefix its entries' paths have
        EntryStatus self;
    };

    void Pop();

    std::vector<Folder> m_folders; // the innermost last
    std::string m_prefix;          // the innermost folder's path with its "/" ("" at the start)
};

} // namespace Vuxo
