// A request path resolved once against the shares: the share, the rest below it, and, once opened, what
// it names (the open file or folder) and the local path text for logs, types and free space. The
// dispatcher has MountManager make it (Resolve, then Open) and hands it down to the processor that
// answers; nothing on the way resolves the path's text again, and what is read is read from the open
// descriptors, never by the text. One request's, on its connection thread; made in place (it holds an open
// file), never copied.
#pragma once

#include "core/file/PelkFile.h"
#include "core/platform/fs/FileDescriptor.h"

#include <string>

namespace Vuxo {

struct ResolvedPath {
    enum class Kind {
        Refused,    // no such share, a rest the resolver refuses, or (once opened) one that leads out
        Unopened,   // located, not opened yet
        File,       // `file` is open for reading
        Unreadable, // a regular file that would not open (locked by another program, no permission)
        Folder,     // a folder; `folder` is open when the path ended in "/"
        Missing,    // nothing there, or something other than a folder or regular file
    };

    std::string requestPath; // as requested, below the root, without its leading "/"
    std::string mountName;
    std::string rest;      // below the share
    std::string shareRoot; // the share's own folder or file when resolved
    bool shareIsFolder = false;
    Kind kind = Kind::Refused;
    // The local path: for a file that opened, the share's root joined with the rest; else checked for
    // links that lead out. Never queried or opened by its text.
    std::string localPath;
    PelkFile file;
    FileDescriptor folder;

    bool IsLocated() const { return kind != Kind::Refused; }
};

} // namespace Vuxo
