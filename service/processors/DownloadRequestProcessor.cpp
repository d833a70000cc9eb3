#include "service/processors/DownloadRequestProcessor.h"

#include "core/file/PelkFile.h"
#include "core/http/HttpRequest.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/log/TraceBatch.h"
#include "core/text/PathHelpers.h"
#include "service/mime/MimeTypeTable.h"
#include "service/mounts/ResolvedPath.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Vuxo {

DownloadRequestProcessor::DownloadRequestProcessor(ResolvedPath& path, int64_t fileSize,
                                                   const RangeHeader* range, const MimeTypeTable& types)
    : m_range(range), m_localPath(path.localPath), m_file(path.file), m_fileSize(fileSize), m_types(types) {}

DownloadRequestProcessor::~DownloadRequestProcessor() = default;

void DownloadRequestProcessor::SendFile(HttpRequest& request) {
    m_request = &request;
    // A small file read whole and gathered with its header leaves only after the handler returns, so its
    // two lines reach the log in one write; any send or receive on the way delivers the first line before
    // it waits (the request does), so a longer transfer never holds it back.
    const TraceBatch lines;
    request.Log(LOG_INFO, "%s", Tr("SendFile 시작"));
    try {
        Send();
    } catch (const std::exception& e) {
        request.Log(LOG_ERROR, Tr("SendFile 실패: (%s)"), e.what());
        if (m_responseStarted) {
            // Part of the answer is out (or queued) with a length the body did not reach: end the
            // connection, so the client sees a cut transfer rather than a complete one.
            throw;
        }
        return;
    }
    request.Log(LOG_INFO, "%s", Tr("SendFile 성공"));
}

void DownloadRequestProcessor::Send() {
    HttpRequest& request = *m_request;
    const int64_t size = m_fileSize;
    if (size < 0) {
        throw std::runtime_error("Cannot open file");
    }
    const bool partial = m_range != nullptr;
    const int64_t start = partial ? m_range->GetRanges().front().first : 0;
    const int64_t length = partial ? m_range->GetRanges().front().last - start + 1 : size;

    // A small body is read before anything is written, so that a file that shrank meanwhile fails
    // before the header block promises its length.
    // The connection thread reuses the storage of a body up to kReusedBodyLimit (see the header).
    thread_local std::vector<char> t_reusedBody;
    std::vector<char> ownBody;
    const bool small = length <= kSmallBodyLimit;
    std::vector<char>& body = length <= kReusedBodyLimit ? t_reusedBody : ownBody;
    if (small) {
        body.resize(static_cast<size_t>(length));
        // The file comes at its start, so only a range needs a seek.
        const bool positioned = start == 0 || m_file.Seek(start, PelkFile::Begin) == start;
        if (!positioned || m_file.Read(body.data(), body.size()) != body.size()) {
            throw std::runtime_error("The file ended before the promised length was read.");
        }
    }

    m_responseStarted = true;
    if (partial) {
        request.BeginResponse(RangeHeader::GetPartialContentStatus(), RangeHeader::GetPartialContentReason());
        request.SendHeader(RangeHeader::GetContentRangeHeaderName(), m_range->GetContentRangeValue());
    } else {
        request.BeginResponse(200, "OK");
    }
    TransferStatusReporter& reporter = request.GetReporter();
    reporter.SetTotalSize(kDirectionDownload, size);
    reporter.SetPosition(kDirectionDownload, start);
    request.SendHeader("Content-Length", std::to_string(length));
    const MimeTypeTable::Entry type = m_types.Lookup(GetFileExtension(m_localPath));
    request.SendHeader("Content-Type", type.type);
    // A shared file is anybody's who may upload: one that could run script does so in an opaque origin.
    request.SetContentPolicy(type.mayRunScript ? ContentPolicy::kSharedActiveFile
                                               : ContentPolicy::kSharedFile);
    if (type.listsAddresses) {
        // A browser would play it on the server's origin and fetch every listed address as the server's
        // own page would: saved, it opens in a player.
        request.SendHeader("Content-Disposition", "attachment");
    }
    // The length is known, so the connection can carry the client's next request.
    request.SetKeepAlive();

    if (small) {
        request.Write(body.data(), body.size());
    } else {
        request.SendFileData(m_file.GetDescriptor(), start, length);
    }
    request.EndResponse();
}

} // namespace Vuxo
