#include "service/upload/UploadRequestProcessor.h"

#include "core/http/FormBodyBudget.h"
#include "core/http/HttpRequest.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/platform/fs/FileCalls.h"
#include "core/text/StringHelpers.h"
#include "core/transfer/Pacing.h"
#include "core/transfer/TransferStatusAggregator.h"
#include "service/context/ServerContext.h"
#include "service/mounts/MountManager.h"
#include "service/upload/TemporaryUploadFile.h"
#include "service/upload/UploadBuffer.h"
#include "service/upload/UploadNames.h"
#include "service/upload/UploadStatusTable.h"
#include "service/upload/WriteBehindFile.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Vuxo {

namespace {

constexpr size_t kLargestUploadBuffer = 1024 * 1024;
// Less than this arrived between two waits on the client: the client trickles.
constexpr size_t kTrickle = 64 * 1024;

} // namespace

// Marks the upload failed in the status table when it leaves without having succeeded, whatever the
// way out. Declared before the temporary files, so each is gone before the window hears of the end.
class UploadOutcome {
public:
    UploadOutcome(UploadStatusTable& table, const std::string& key) : m_table(table), m_key(key) {}
    ~UploadOutcome() {
        if (m_started && !m_succeeded) {
            m_table.Finish(m_key, false);
        }
    }
    UploadOutcome(const UploadOutcome&) = delete;
    UploadOutcome& operator=(const UploadOutcome&) = delete;

    void Started() { m_started = true; }
    void Succeeded() {
        m_succeeded = true;
        m_table.Finish(m_key, true);
    }

private:
    UploadStatusTable& m_table;
    const std::string& m_key;
    bool m_started = false;
    bool m_succeeded = false;
};

UploadRequestProcessor::UploadRequestProcessor(ServerContext& server)
    : UploadRequestProcessor(server, UploadStatusTable::GetInstance(), FormBodyBudget::Shared(),
                             WriteBehindPool::Shared()) {}

UploadRequestProcessor::UploadRequestProcessor(ServerContext& server, UploadStatusTable& table,
                                               FormBodyBudget& budget, WriteBehindPool& pool)
    : m_server(server), m_table(table), m_budget(budget), m_pool(pool) {}

UploadRequestProcessor::~UploadRequestProcessor() = default;

void UploadRequestProcessor::ReceiveFile(HttpRequest& request) {
    const std::string& path = request.GetPath();
    const std::string folder = m_server.GetMountManager().GetLocalPath(path);
    request.Log(LOG_INFO, "%s", Tr("ReceiveFile 요청"));

    if (ValidateUploadTarget(request, folder)) {
        ReceiveParts(request, folder);
    }
    if (m_accepted == 0) {
        // Each stored or failed file logged its own end; a form that brought none logs it here. Logged
        // before the answer: writing to a connection that is gone throws.
        request.Log(LOG_ERROR, Tr("ReceiveFile 종료: %s - %s"), m_message.c_str(), "");
    }
    request.BeginResponse(200, "OK");
    request.SendHeader("Content-Type", "text/plain");
    request.Write(m_message);
    request.EndResponse();
}

void UploadRequestProcessor::ReceiveParts(HttpRequest& request, const std::string& folder) {
    const std::string& key = request.GetQuery().find("key")->second;
    auto length = request.GetHeaders().find("CONTENT-LENGTH");
    const int64_t total = length == request.GetHeaders().end() ? 0 : ParseInt64(length->second);
    request.GetReporter().SetTotalSize(kDirectionUpload, total);
    UploadOutcome outcome(m_table, key);
    std::string refusals; // of parts that bring no file: they count only when no file came at all
    std::vector<std::string> failures;
    bool connected = true;
    while (connected) {
        PartCheck check = PartCheck::Refused;
        try {
            check = FindUploadPart(request, refusals, failures);
        } catch (const std::exception& e) {
            // The connection failed between two files: the end is logged, and the connection ends.
            request.Log(LOG_ERROR, Tr("ReceiveFile 종료: %s - %s"), e.what(), "");
            throw;
        }
        if (check != PartCheck::Accepted) {
            break;
        }
        ++m_accepted;
        request.Log(LOG_INFO, Tr("ReceiveFile 시작: %s"), m_fileName.c_str());
        std::string shown = request.GetPath();
        if (!shown.empty() && shown.back() != '/') {
            shown.push_back('/');
        }
        request.GetReporter().SetRequest(shown + m_fileName);
        const std::string failure = ReceiveToFile(request, folder, key, total, outcome, connected);
        request.Log(failure.empty() ? LOG_INFO : LOG_ERROR, Tr("ReceiveFile 종료: %s - %s"),
                    failure.empty() ? "OK" : failure.c_str(), m_fileName.c_str());
        if (!failure.empty()) {
            failures.push_back(failure);
        }
    }
    if (m_accepted == 0) {
        m_message = refusals;
        return;
    }
    m_message.clear();
    for (const std::string& failure : failures) {
        m_message += (m_message.empty() ? "" : "\r\n") + failure;
    }
    if (m_message.empty()) {
        m_message = "OK";
        outcome.Succeeded();
    }
}

bool UploadRequestProcessor::ValidateUploadTarget(HttpRequest& request, const std::string& folder) {
    const std::string& path = request.GetPath();
    if (HasParentReference(path)) {
        m_message = Tr("잘못된 경로입니다.");
        return false;
    }
    uint32_t id = 0;
    bool isDirectory = false;
    if (!m_server.GetMountManager().GetMountIdentity(FirstPathSegment(path), id, isDirectory)) {
        m_message = Tr("업로드 대상으로 지정된 폴더가 존재하지 않습니다.");
        return false;
    }
    // A folder that does not exist passes here and fails when the file is created in it.
    PathInfo info;
    if (folder.empty() || (QueryPath(folder, info) && info.kind != PathKind::Directory)) {
        m_message = Tr("업로드가 금지된 폴더입니다.");
        return false;
    }
    if (request.GetQuery().count("key") == 0) {
        m_message = Tr("GET[key]가 없습니다.");
        return false;
    }
    return true;
}

UploadRequestProcessor::PartCheck UploadRequestProcessor::FindUploadPart(HttpRequest& request,
                                                                         std::string& refusals,
                                                                         std::vector<std::string>& failures) {
    for (;;) {
        if (request.NextPart().empty()) {
            return PartCheck::None;
        }
        const char* refusal = ReadUploadPartHeader(request);
        if (refusal == nullptr) {
            return PartCheck::Accepted;
        }
        refusals += (refusals.empty() ? "" : "\r\n") + std::string(refusal);
        if (request.GetPartName() == "uploadfile" && !m_fileName.empty()) {
            failures.emplace_back(refusal); // a file that was sent and cannot be stored
        }
    }
}

const char* UploadRequestProcessor::ReadUploadPartHeader(HttpRequest& request) {
    std::string name;
    const UploadNameCheck check = CleanUploadFileName(request.GetPartFileName(), name);
    m_fileName.clear();
    if (check == UploadNameCheck::Empty) {
        return Tr("올릴 파일이 선택되지 않았습니다.");
    }
    m_fileName = request.GetPartFileName();
    if (request.GetPartName() != "uploadfile") {
        return Tr("잘못된 형식의 요청입니다.");
    }
    if (check != UploadNameCheck::Ok || HasParentReference(name)) {
        return Tr("잘못된 경로입니다.");
    }
    m_fileName = name;
    return nullptr;
}

std::string UploadRequestProcessor::ReceiveToFile(HttpRequest& request, const std::string& folder,
                                                  const std::string& key, int64_t total,
                                                  UploadOutcome& outcome, bool& connected) {
    TemporaryUploadFile file;
    // Created in the folder opened inside the share, never through the path checked before.
    if (!file.Create(m_server.GetMountManager().OpenFolder(request.GetPath()), folder, m_fileName)) {
        return Tr("파일을 열지 못했습니다.");
    }
    // The window follows the form's key: each file in turn, its bytes counted after the ones before.
    m_table.Start(key, m_fileName, total);
    if (m_stored > 0) {
        m_table.Progress(key, m_stored);
    }
    outcome.Started();

    std::string failure;
    try {
        failure = CopyPartToFile(request, file, key);
        if (failure.empty() && !file.Close()) {
            failure = Tr("파일에 쓸 수 없습니다.");
        }
    } catch (const std::exception& e) {
        failure = e.what(); // the client went away, the connection timed out, the transfer was kicked
        connected = false;
    }
    if (failure.empty()) {
        std::string finalName;
        if (file.Commit(finalName)) {
            return {};
        }
        return Tr("업로드 후 파일 이름 변경 실패");
    }
    if (!file.Discard()) {
        failure += Tr(" / 임시파일 제거 실패");
    }
    return failure;
}

std::string UploadRequestProcessor::CopyPartToFile(HttpRequest& request, TemporaryUploadFile& file,
                                                   const std::string& key) {
    TransferStatusReporter& reporter = request.GetReporter();
    UploadBuffer buffer(m_budget, request.GetRemoteAddress());
    WriteBehindFile writer(file, m_budget, request.GetRemoteAddress(), m_pool);
    // Half a second at the current speed, and no more than what arrived between two waits on the client,
    // doubled: a client that trickles leaves its upload a small buffer.
    size_t cap = kLargestUploadBuffer;
    const auto size = [&reporter, &cap] {
        return std::min(Pacing::ChunkForSpeed(reporter.GetSpeed(kDirectionUpload), kLargestUploadBuffer),
                        cap);
    };
    buffer.Resize(size());
    for (;;) {
        // A receive gives what the connection holds at the moment, often much less than the buffer: the
        // buffer is filled while more is there, so the disk gets few large writes, and what has arrived
        // goes to the disk before the upload waits on its client.
        size_t filled = 0;
        int n = 0;
        bool ready = true;
        do {
            n = request.ReadPartData(buffer.Data() + filled, static_cast<unsigned>(buffer.Size() - filled));
            request.Log(LOG_DEBUG, "%d byte received.", n);
            if (n > 0) {
                filled += static_cast<size_t>(n);
            }
        } while (n > 0 && filled < buffer.Size() && (ready = request.IsPartDataReady()));
        cap = ready ? kLargestUploadBuffer : std::max(2 * filled, UploadBuffer::kFloor);
        // The last bytes, and the few of a client that trickles, are written here before the next wait,
        // leaving nothing in flight and no spare buffer; a fast upload that only ran dry for a moment
        // keeps writing behind.
        const bool here = n <= 0 || (!ready && filled < kTrickle);
        if (filled > 0 && !writer.Write(buffer, filled, here)) {
            return Tr("파일에 쓸 수 없습니다.");
        }
        if (n <= 0 && !writer.Finish()) {
            return Tr("파일에 쓸 수 없습니다.");
        }
        if (n > 0) {
            buffer.Resize(size()); // before the next receive, which may wait
        }
        m_table.Progress(key, m_stored + writer.GetWritten());
        if (n == 0) {
            m_stored += writer.GetWritten();
            return {}; // the part ended at its delimiter
        }
        if (n < 0) {
            return Tr("파일을 끝까지 받지 못했습니다."); // the body ended before the part did
        }
    }
}

} // namespace Vuxo
