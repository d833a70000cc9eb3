/*
 * Builds a playlist response. Process sends the status and content type, then the subclass's
 * opening text. It adds one entry for each selected playable file and for each playable file found
 * under a selected folder, then sends the closing text. Every send goes through Emit, whose
 * m_failed flag, once set, silences further output and stops the walks. Process then returns 0
 * instead of 1.
 */
#include "plugin/sdk/PlaylistRequestProcessor.h"

#include "core/platform/fs/FileCalls.h"
#include "core/text/PathHelpers.h"
#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"
#include "plugin/sdk/FolderWalk.h"

namespace Vuxo {

int PlaylistRequestProcessor::Process() {
    // Each entry's URL is this prefix plus the URL-encoded virtual path.
    m_prefix = "http://" + GetHost() + "/";
    // A failure of either call sets m_failed, so Emit sends nothing afterward.
    m_failed = BeginResponse(200, "OK") == 0 || SendHeader("Content-Type", GetContentType()) == 0;
    Emit(GetFirstText());

    std::vector<SelectedFile> selection;
    GetSelectedFiles(selection);
    for (const SelectedFile& selected : selection) {
        if (m_failed) {
            break;
        }
        const char* resolved = GetLocalPath(selected.path.c_str());
        EntryStatus status;
        // A selection the host cannot map, or one that is neither a file nor a folder, is skipped
        // silently.
        if (resolved == nullptr || !GetEntryStatus(resolved, status)) {
            continue;
        }
        if (status.isDirectory) {
            std::string folder = resolved;
            std::string url = selected.path;
            // Both paths end with "/" so that joining a relative path such as "sub/x.mp3" gives a
            // full path.
            if (folder.back() != '/') {
                folder += '/';
            }
            if (url.back() != '/') {
                url += '/';
            }
            AddDirectory(folder, url);
        } else {
            WriteEntry(selected.name, selected.path);
        }
    }
    Emit(GetLastText());
    EndResponse();
    return m_failed ? 0 : 1;
}

bool PlaylistRequestProcessor::IsPlayableExtension(const std::string& name) const {
    std::string extension = GetFileExtension(name);
    if (extension.empty()) {
        return false;
    }
    ToLower(extension);
    std::string_view list = GetExtensionList();
    while (!list.empty()) {
        // Takes one space-separated word at a time; e.g. for the list "mp3 ogg", "mp3" is compared
        // first, then the rest "ogg".
        const size_t space = list.find(' ');
        const std::string_view word = list.substr(0, space);
        if (word == extension) {
            return true;
        }
        // After the last word find gives npos and the list becomes empty, ending the loop.
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
}

void PlaylistRequestProcessor::WriteEntry(const std::string& name, const std::string& path) {
    if (IsPlayableExtension(name)) {
        Emit(FormatEntry(name, m_prefix + UrlEncode(path)));
    }
}

void PlaylistRequestProcessor::AddDirectory(const std::string& folder, const std::string& url) {
    DirectoryReader start;
    FolderWalk walk;
    if (!start.Open(folder) || !walk.Enter("", start)) {
        return;
    }
    std::string rel;
    WalkEntry entry;
    while (!m_failed && walk.Next(rel, entry)) {
        // Names starting with "." are skipped, and such a folder is never entered, so nothing
        // below it appears either.
        if (entry.name.front() == '.') {
            continue;
        }
        if (entry.status.isDirectory) {
            // Opened below the selected folder: its path alone may be longer than a path may be.
            DirectoryReader below;
            if (below.Open(OpenFolderBeneath(folder, rel))) {
                // Entering right after Next gave the folder makes its contents come next. If Enter
                // refuses (a loop), its contents are left out.
                walk.Enter(rel, below);
            }
        } else {
            WriteEntry(entry.name, url + rel);
        }
    }
}

void PlaylistRequestProcessor::Emit(std::string_view text) {
    // The host's write returning 0 is taken as a failed send.
    if (!m_failed && !text.empty() && Write(text.data(), static_cast<int>(text.size())) == 0) {
        m_failed = true;
    }
}

std::string ReplaceControlCharacters(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        // Covers the C0 control bytes and DEL. Bytes from 0x80 upward pass, so UTF-8 names keep
        // their characters.
        if (byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    return result;
}

} // namespace Vuxo
