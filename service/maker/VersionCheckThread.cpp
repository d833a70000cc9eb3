/*
 * Run asks IsLatestRevision and calls the callback only when a newer revision was reported and the
 * request was not cancelled; any throw or non-200 answer counts as latest.
 */
#include "service/maker/VersionCheckThread.h"

#include "core/version/ProgramVersion.h"
#include "service/maker/MakerService.h"

#include <sstream>

namespace Vuxo {

VersionCheckThread::VersionCheckThread(const std::string& serviceAddress,
                                       std::function<void()> onNewerRevision, Net::BlockingLookup lookup)
    : m_connection(kHttpClientGet, MakeServiceUrl(serviceAddress, kRevisionPath)),
      m_onNewerRevision(std::move(onNewerRevision)) {
    m_connection.SetLookup(std::move(lookup));
}

VersionCheckThread::~VersionCheckThread() {
    Stop();
}

int VersionCheckThread::Run() {
    if (!IsLatestRevision() && !m_connection.IsCancelled()) {
        m_onNewerRevision();
    }
    return 0;
}

bool VersionCheckThread::IsLatestRevision() {
    try {
        const std::optional<std::string> reply = FetchShortReply(m_connection);
        return !reply || !IsNewerRevisionReply(*reply);
    } catch (const std::exception&) {
        return true;
    }
}

bool IsNewerRevisionReply(const std::string& text) {
    std::istringstream stream(text);
    long long revision = 0;
    // Example: " 57 beta" reads 57 and is newer only if 57 exceeds kProgramRevision; "abc", an
    // empty reply or a number too large for long long fails extraction and gives false.
    return static_cast<bool>(stream >> revision) && revision > kProgramRevision;
}

} // namespace Vuxo
