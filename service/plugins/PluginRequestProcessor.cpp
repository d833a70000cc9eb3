/*
 * Answers the requests sent to plug-ins. Process looks up the plug-in named by the query's "type",
 * checks its rights and, for action plug-ins, the POST form, then calls its OnRequest with this
 * processor as context. While that call runs, the processor holds the request, the resolved path
 * and the plug-in, and the host-table methods read them, answering null or 0 outside it. Plug-in
 * writes go through BeginResponse, SendHeader, SendBody and EndResponse, which turn exceptions
 * into 0 and refuse everything after the first failure. SendResource serves static files from a
 * plug-in's folder.
 */
#include "service/plugins/PluginRequestProcessor.h"

#include "service/mounts/ResolvedPath.h"

#include "core/file/PelkFile.h"
#include "core/http/HttpRequest.h"
#include "core/http_headers/HttpAuthorization.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/text/PathHelpers.h"
#include "service/accounts/AccountStore.h"
#include "service/accounts/AuthoritySet.h"
#include "service/config/QuilloConfig.h"
#include "service/context/ServerContext.h"
#include "service/mime/ContentKinds.h"
#include "service/mime/MimeTypeTable.h"
#include "service/mounts/LocalPathCheck.h"
#include "service/mounts/MountManager.h"
#include "service/pages/PageFunctions.h"
#include "service/plugins/PluginHostApi.h"

#include <string_view>
#include <vector>

namespace Vuxo {

namespace {

// The value of a request field, or null.
const char* FindField(const HttpFieldMap& fields, const char* name) {
    // A null name gives null, the same answer as a missing field.
    if (name == nullptr) {
        return nullptr;
    }
    const auto found = fields.find(name);
    return found != fields.end() ? found->second.c_str() : nullptr;
}

// The whole value (a decoded %00 included, so that the checks below see it), or "".
std::string FieldOrEmpty(const HttpFieldMap& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found != fields.end() ? found->second : std::string();
}

// The share name of a request path: the text before its first "/".
std::string ShareOf(std::string_view path) {
    // For example, "music/a/b.mp3" gives "music"; a path with no "/" is all share name, since find
    // returns npos and substr then takes the whole path.
    return std::string(path.substr(0, path.find('/')));
}

void SendPluginUnauthorized(HttpRequest& request) {
    // The Basic challenge makes the browser ask for credentials, so a user can log in with an
    // account that has the plug-in's rights.
    request.BeginResponse(401, "Unauthorized");
    request.SendHeader(GetAuthenticateHeaderName(),
                       MakeAuthenticateChallenge("/", HttpAuthorization::kSchemeBasic));
    request.SendHeader("Content-Type", "text/html; charset=utf-8");
    request.Write(Tr("이 플러그인을 실행할 권한이 없습니다."));
    request.EndResponse();
}

void SendResourceNotFound(HttpRequest& request) {
    request.BeginResponse(404, "Not found");
    request.Write("404 Not found :(");
    request.EndResponse();
}

} // namespace

PluginRequestProcessor::PluginRequestProcessor(ServerContext& server, PluginManager& plugins)
    : m_server(server), m_plugins(plugins) {}

PluginRequestProcessor::~PluginRequestProcessor() = default;

int PluginRequestProcessor::Process(HttpRequest& request, const AuthoritySet* rights,
                                    const ResolvedPath& path) {
    // The request is current only while this call runs: a plug-in that kept the context and called
    // back later gets nothing.
    struct Current {
        PluginRequestProcessor& processor;
        // This destructor runs on every way out of Process, exceptions from OnRequest included, so
        // the fields never point at a request that has ended.
        ~Current() {
            processor.m_request = nullptr;
            processor.m_path = nullptr;
            processor.m_plugin.reset();
        }
    } current{*this};
    m_request = &request;
    m_path = &path;
    // m_plugin keeps the record loaded for the whole call, even if the registry is unloaded
    // meanwhile.
    m_plugin = m_plugins.GetPlugin(FieldOrEmpty(request.GetQuery(), "type"));
    if (m_plugin == nullptr) {
        SendStatusPage(request, m_server, 400, "Bad Request", Tr("없는 플러그인에 대한 요청입니다."));
        return 0;
    }
    if (!m_plugin->HasRequiredAuthority(rights)) {
        SendPluginUnauthorized(request);
        return 0;
    }
    // An action plug-in works on a selection: only a POST whose form carries "selectedFiles"
    // reaches it, and anything else gets a 400.
    if ((m_plugin->GetType() & CORVANTA_PLUGIN_TYPE_ACTION) != 0 &&
        (request.GetMethod() != kHttpPost || request.GetForm().count("selectedFiles") == 0)) {
        SendStatusPage(request, m_server, 400, "Bad Request", Tr("잘못된 요청입니다."));
        return 0;
    }
    const int result = m_plugin->OnRequest(this);
    // m_responseBegun is set by the first BeginResponse call even when that call failed, so this
    // page goes out only when the plug-in never tried to start a response.
    if (!m_responseBegun) {
        // Every request gets an answer, also from a plug-in that failed before it wrote anything.
        SendStatusPage(request, m_server, 500, "Internal Server Error",
                       Tr("플러그인이 응답하지 않았습니다."));
    }
    return result;
}

void PluginRequestProcessor::SendResource(HttpRequest& request) {
    const std::shared_ptr<const PluginRecord> plugin =
        m_plugins.GetPlugin(FieldOrEmpty(request.GetQuery(), "type"));
    const std::string file = FieldOrEmpty(request.GetQuery(), "file");
    // This answer comes before the IP filter and the login, so the name must not reach past the plug-in's
    // own folder (where the program's mount.ini with its accounts is only two steps away).
    if (plugin == nullptr || file.empty() || !IsSafeShareRest(file) ||
        !StaysInsideShare(plugin->GetFolder(), file)) {
        SendResourceNotFound(request);
        return;
    }
    SendResourceFile(request, plugin->GetFolder(), file);
}

void PluginRequestProcessor::SendResourceFile(HttpRequest& request, const std::string& folder,
                                              const std::string& name) {
    // The joined path is used only to find the extension for the Content-Type.
    const std::string path = JoinSharePath(folder, name);
    PelkFile file;
    // OpenBeneath opens the name relative to the folder. A failed open yields -1 and a 404, and
    // the size is read before any header so that Content-Length matches what is sent.
    const int64_t size = file.OpenBeneath(folder, name, PelkFile::ModeRead, false) ? file.GetSize() : -1;
    if (size < 0) {
        SendResourceNotFound(request);
        return;
    }
    request.BeginResponse(200, "OK");
    request.SendHeader("Content-Length", std::to_string(size));
    request.SendHeader("Content-Type", ProgramFileType(MimeTypeTable::GetInstance(), GetFileExtension(path)));
    // Throws when the file ends before `size` bytes: the connection then closes instead of leaving the
    // client waiting for bytes that never come.
    request.SendFileData(file.GetDescriptor(), 0, size);
    request.EndResponse();
}

// ---- The host table's view of the request ----

const char* PluginRequestProcessor::GetPluginDirectory() const {
    // Null when no plug-in request is running.
    return IsRunning() ? m_plugin->GetFolder().c_str() : nullptr;
}

int PluginRequestProcessor::GetRequestMethod() const {
    if (!IsRunning()) {
        return CORVANTA_METHOD_OTHER;
    }
    // Only GET and POST are told apart; every other method is reported as OTHER.
    switch (m_request->GetMethod()) {
    case kHttpGet:
        return CORVANTA_METHOD_GET;
    case kHttpPost:
        return CORVANTA_METHOD_POST;
    default:
        return CORVANTA_METHOD_OTHER;
    }
}

const char* PluginRequestProcessor::GetHttpVersion() const {
    return IsRunning() ? m_request->GetVersion().c_str() : nullptr;
}

const char* PluginRequestProcessor::GetRequestUri() const {
    return IsRunning() ? m_request->GetUri().c_str() : nullptr;
}

const char* PluginRequestProcessor::GetRequestPath() const {
    return IsRunning() ? m_request->GetPath().c_str() : nullptr;
}

const char* PluginRequestProcessor::GetRequestLocalPath() const {
    // A request with no local path gives null rather than an empty string.
    if (!IsRunning() || m_path->localPath.empty()) {
        return nullptr;
    }
    return m_path->localPath.c_str();
}

bool PluginRequestProcessor::MayReachShare(const std::string& shareName) const {
    // A request on a share's path may reach that share only.
    const std::string& page = m_request->GetPath();
    if (!page.empty()) {
        return shareName == ShareOf(page);
    }
    // At the root the dispatcher checked the rights of the selected shares; a share reached otherwise is
    // held to the same test on the user's own rights there.
    std::string account = m_request->GetUserName();
    if (account.empty()) {
        account = AnonymousLoginId();
    }
    AuthoritySet rights;
    // Both must hold: the account has rights on the share, and those rights include the ones the
    // plug-in requires.
    return m_server.GetAccountStore().GetAuthority(account, shareName, rights) &&
           m_plugin->HasRequiredAuthority(&rights);
}

const char* PluginRequestProcessor::GetLocalPath(const char* virtualPath) {
    if (!IsRunning() || virtualPath == nullptr) {
        return nullptr;
    }
    // A leading slash is dropped, so "/music/x" and "music/x" both go to the share "music".
    std::string_view path(virtualPath);
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (path.empty() || !MayReachShare(ShareOf(path))) {
        return nullptr;
    }
    // The result is kept in a member so the returned pointer stays valid until the next call.
    m_localPath = m_server.GetMountManager().GetLocalPath(path);
    return m_localPath.empty() ? nullptr : m_localPath.c_str();
}

int PluginRequestProcessor::EnumShares(CorvantaEnumSharesCallback callback, int user) const {
    if (!IsRunning()) {
        return 0;
    }
    // -1 tells the plug-in that root access is turned off, which differs from the 0 given when no
    // request is running or no callback is passed.
    if (!m_server.GetConfig().canRootAccess.load()) {
        return -1;
    }
    if (callback == nullptr) {
        return 0;
    }
    std::vector<std::string> names;
    m_server.GetMountManager().ListMountNames(names);
    // Every callback call is counted, including one that returns 0: with three shares and a 0 from
    // the second, the result is 2.
    int calls = 0;
    for (const std::string& name : names) {
        ++calls;
        if (callback(name.c_str(), user) == 0) {
            break;
        }
    }
    return calls;
}

const char* PluginRequestProcessor::GetHeader(const char* upperCaseName) const {
    return IsRunning() ? FindField(m_request->GetHeaders(), upperCaseName) : nullptr;
}

const char* PluginRequestProcessor::GetQueryParam(const char* name) const {
    return IsRunning() ? FindField(m_request->GetQuery(), name) : nullptr;
}

const char* PluginRequestProcessor::GetPostParam(const char* name) const {
    return IsRunning() ? FindField(m_request->GetForm(), name) : nullptr;
}

const char* PluginRequestProcessor::GetClientAddress() {
    if (!IsRunning()) {
        return nullptr;
    }
    // The address is cached on first use so the pointer returned stays valid on later calls.
    if (m_clientAddress.empty()) {
        m_clientAddress = m_request->GetRemoteAddress();
    }
    return m_clientAddress.c_str();
}

void PluginRequestProcessor::ResolveServerHost() {
    // The host is worked out once, and later calls reuse m_host and m_port.
    if (m_hostResolved) {
        return;
    }
    m_hostResolved = true;
    if (const char* header = FindField(m_request->GetHeaders(), "HOST"); header != nullptr) {
        // The client's Host header comes first; a Host without a port gets 80.
        SplitHostPort(m_host, m_port, header, 80);
        return;
    }
    const QuilloConfig& config = m_server.GetConfig();
    if (config.useHostName.load()) {
        // The configured host name comes next, with the server's listening port used when it names
        // none.
        SplitHostPort(m_host, m_port, config.HostName.Get(), m_server.GetPort());
        return;
    }
    // With neither, the connection's local address and the listening port are used.
    m_host = m_request->GetLocalAddress();
    m_port = m_server.GetPort();
}

const char* PluginRequestProcessor::GetServerHost() {
    if (!IsRunning()) {
        return nullptr;
    }
    ResolveServerHost();
    return m_host.c_str();
}

int PluginRequestProcessor::GetServerPort() {
    if (!IsRunning()) {
        return 0;
    }
    ResolveServerHost();
    return m_port;
}

bool PluginRequestProcessor::CanWrite() const {
    return IsRunning() && m_responseBegun && !m_writeFailed;
}

int PluginRequestProcessor::BeginResponse(int code, const char* reason) {
    // A response begins only once, only with a three-digit code, and never after a failed write.
    if (!IsRunning() || m_responseBegun || m_writeFailed || code < 100 || code > 999) {
        return 0;
    }
    // Set before the attempt, so a begin that throws is neither retried nor followed by Process's
    // 500 page on a failed connection.
    m_responseBegun = true;
    try {
        m_request->BeginResponse(code, reason != nullptr ? reason : "");
        return 1;
    } catch (...) {
        m_writeFailed = true;
        return 0;
    }
}

int PluginRequestProcessor::SendHeader(const char* name, const char* value) {
    // Headers can be sent only until the header has ended; an empty name is refused, and a null
    // value is sent as "".
    if (!CanWrite() || m_request->IsHeaderEnded() || name == nullptr || *name == '\0') {
        return 0;
    }
    try {
        m_request->SendHeader(name, value != nullptr ? value : "");
        return 1;
    } catch (...) {
        m_writeFailed = true;
        return 0;
    }
}

int PluginRequestProcessor::SendBody(const char* data, int length) {
    // A negative length is refused, and null data is accepted only with length 0, which writes
    // nothing.
    if (!CanWrite() || length < 0 || (data == nullptr && length > 0)) {
        return 0;
    }
    try {
        m_request->Write(length > 0 ? data : "", static_cast<size_t>(length));
        return 1;
    } catch (...) {
        m_writeFailed = true;
        return 0;
    }
}

int PluginRequestProcessor::EndResponse() {
    if (!CanWrite()) {
        return 0;
    }
    try {
        // After a failure here, CanWrite makes every later write return 0.
        m_request->EndResponse();
        return 1;
    } catch (...) {
        m_writeFailed = true;
        return 0;
    }
}

void PluginRequestProcessor::WriteLog(int level, const char* text) const {
    if (!IsRunning()) {
        return;
    }
    // The text is passed as an argument, not as the format, so a "%" in it is printed as it
    // stands; each line is prefixed with the plug-in's id.
    Trace(level, "%s: %s", m_plugin->GetId().c_str(), text != nullptr ? text : "");
}

} // namespace Vuxo
