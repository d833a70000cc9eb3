/*
 * Wraps the host's function table for one request. Each call looks up its slot in GetHostTable and
 * passes it the stored m_context. An empty slot yields 0, null or an empty string instead.
 * GetSelectedFiles turns the posted selection into names and virtual paths under the request path.
 * GetHost picks the host and port for absolute URLs.
 */
#include "plugin/sdk/RequestProcessor.h"

#include "core/text/FormLines.h"
#include "core/text/HostSyntax.h"
#include "core/text/StringHelpers.h"
#include "plugin/sdk/PluginModule.h"
#include "plugin/sdk/SelectionLines.h"

#include <cstring>

namespace Vuxo {

int CorvantaRequestProcessor::BeginResponse(int code, const char* reason) {
    const auto slot = GetHostTable().BeginResponse;
    // A missing slot returns 0, which callers such as Emit treat as a failed send.
    return slot != nullptr ? slot(m_context, code, reason) : 0;
}

int CorvantaRequestProcessor::SendHeader(const char* name, const char* value) {
    const auto slot = GetHostTable().SendHeader;
    return slot != nullptr ? slot(m_context, name, value) : 0;
}

int CorvantaRequestProcessor::Write(const char* data, int length) {
    const auto slot = GetHostTable().SendBody;
    return slot != nullptr ? slot(m_context, data, length) : 0;
}

int CorvantaRequestProcessor::Write(const std::string& text) {
    // The size is cast to int to match the host's write signature.
    return Write(text.data(), static_cast<int>(text.size()));
}

int CorvantaRequestProcessor::WriteText(const char* text) {
    return Write(text, static_cast<int>(std::strlen(text)));
}

int CorvantaRequestProcessor::EndResponse() {
    const auto slot = GetHostTable().EndResponse;
    return slot != nullptr ? slot(m_context) : 0;
}

const char* CorvantaRequestProcessor::GetHeader(const char* upperCaseName) {
    const auto slot = GetHostTable().GetHeader;
    return slot != nullptr ? slot(m_context, upperCaseName) : nullptr;
}

const char* CorvantaRequestProcessor::GetLocalPath(const char* virtualPath) {
    const auto slot = GetHostTable().GetLocalPath;
    return slot != nullptr ? slot(m_context, virtualPath) : nullptr;
}

std::string CorvantaRequestProcessor::GetRequestPath() {
    const auto slot = GetHostTable().GetRequestPath;
    const char* path = slot != nullptr ? slot(m_context) : nullptr;
    // A null from the host becomes an empty string, so callers never get a null path.
    return path != nullptr ? path : "";
}

void CorvantaRequestProcessor::GetSelectedFiles(std::vector<SelectedFile>& out) {
    out.clear();
    const auto slot = GetHostTable().GetPostParam;
    // A missing "selectedFiles" field, or a missing slot, yields an empty selection.
    const char* value = slot != nullptr ? slot(m_context, "selectedFiles") : nullptr;
    if (value == nullptr) {
        return;
    }
    const std::string base = GetRequestPath();
    std::vector<std::string> lines;
    SplitFormLines(lines, value);
    for (std::string& line : lines) {
        // Lines failing IsSafeSelectionName are dropped. Each kept line is appended to the request
        // path as it stands; e.g. "/music/" and "a.mp3" give "/music/a.mp3".
        if (IsSafeSelectionName(line)) {
            std::string path = base + line;
            out.push_back({std::move(line), std::move(path)});
        }
    }
}

std::string CorvantaRequestProcessor::GetHost() {
    if (const char* header = GetHeader("HOST"); header != nullptr) {
        std::string host = header;
        // Surrounding whitespace and line breaks are removed before the host is validated.
        Trim(host, " \t\r\n");
        // Only a host with its port goes into the playlist's URLs; anything else (a quote or "<" that
        // would leave the URL, a control character that would start a new playlist line, raw bytes)
        // gives way to the server's own address.
        if (IsValidHostAndPort(host)) {
            return host;
        }
    }
    const HostApi& host = GetHostTable();
    const char* name = host.GetServerHost != nullptr ? host.GetServerHost(m_context) : nullptr;
    const int port = host.GetServerPort != nullptr ? host.GetServerPort(m_context) : 0;
    // The fallback joins name and port; e.g. "srv" and 8080 give "srv:8080", and with neither slot
    // present the result is ":0".
    return std::string(name != nullptr ? name : "") + ":" + std::to_string(port);
}

void CorvantaRequestProcessor::WriteLog(int level, const std::string& text) {
    const auto slot = GetHostTable().WriteLog;
    // Without a logging slot the text is dropped.
    if (slot != nullptr) {
        slot(m_context, level, text.c_str());
    }
}

} // namespace Vuxo
