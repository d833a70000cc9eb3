// Sends one shared file, whole or one byte range of it, as the answer to a GET of a file path. The
// dispatcher has tested the download right, resolved and opened the path (once: this processor sends from
// that very descriptor), resolved the "RANGE" header to exactly one range when it asks for one and taken a
// connection-count token; it builds the processor on its stack, calls SendFile and releases the token
// afterwards.
// Large bodies go out with sendfile straight from the file, in pieces sized by the transfer's speed so
// the speed limit paces them; small ones leave in one send together with the header block.
// One request, one thread; nothing shared.
#pragma once

#include "core/file/PelkFile.h"
#include "core/http_headers/RangeHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vuxo {

class HttpRequest;
class MimeTypeTable;
struct ResolvedPath;

class DownloadRequestProcessor {
public:
    // Bodies up to this size are read into memory and sent with the header block in one write.
    static constexpr int64_t kSmallBodyLimit = 64 * 1024;
    // Bodies up to this size are read into storage the connection thread keeps for its next request: a
    // buffer of this size does not fit the allocator's per-thread cache, and allocating it per request
    // takes a lock other connections share. Larger ones are allocated, so a thread keeps at most this.
    static constexpr int64_t kReusedBodyLimit = 16 * 1024;

    // `path` holds the file, open for reading at its start; `fileSize` is its size as the caller measured
    // it; `range` is null for the whole file, or holds exactly one range resolved against that size. The
    // path, the range and the types are the caller's and must outlive the processor (it lives for one
    // SendFile).
    DownloadRequestProcessor(ResolvedPath& path, int64_t fileSize, const RangeHeader* range,
                             const MimeTypeTable& types);
    virtual ~DownloadRequestProcessor();

    // Writes the whole response. A failure before the response began is logged and swallowed (nothing
    // is sent; the connection then closes). A failure after it began (the client went away, the file
    // shrank) is logged and passed on, so the connection ends instead of carrying a cut body as if it
    // were complete.
    void SendFile(HttpRequest& request);

private:
    void Send();

    HttpRequest* m_request = nullptr;
    bool m_responseStarted = false;
    const RangeHeader* m_range;
    const std::string& m_localPath;
    PelkFile& m_file;
    int64_t m_fileSize;
    const MimeTypeTable& m_types;
};

} // namespace Vuxo
