#include "service/dispatch/RequestOrigin.h"

#include "core/text/StringHelpers.h"
#include "core/text/UrlCoding.h"
#include "service/dispatch/MapHelpers.h"

#include <array>
#include <string>
#include <string_view>

namespace Vuxo {

namespace {

struct Authority {
    std::string host; // letters folded
    std::string port; // "" when not written
};

// "host", "host:port", "[v6]" or "[v6]:port".
Authority SplitAuthority(std::string_view text) {
    Authority out;
    size_t colon = text.rfind(':');
    if (colon != std::string_view::npos && text.find(']', colon) != std::string_view::npos) {
        colon = std::string_view::npos; // the colons of an IPv6 address
    }
    out.host = std::string(text.substr(0, colon));
    ToLower(out.host);
    if (colon != std::string_view::npos) {
        out.port = std::string(text.substr(colon + 1));
    }
    return out;
}

std::string DefaultPort(std::string_view scheme) {
    if (EqualsIgnoringCase(scheme, "http")) {
        return "80";
    }
    return EqualsIgnoringCase(scheme, "https") ? "443" : std::string();
}

// An http or https URL taken apart; `scheme` is empty for any other text ("null" included).
struct UrlParts {
    std::string_view scheme;
    std::string_view authority; // without user information
    std::string_view path;      // "" when the URL has none
};

UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || DefaultPort(url.substr(0, schemeEnd)).empty()) {
        return parts;
    }
    parts.scheme = url.substr(0, schemeEnd);
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find('#'));
    const size_t authorityEnd = rest.find_first_of("/?");
    parts.authority = rest.substr(0, authorityEnd);
    const size_t at = parts.authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.authority.remove_prefix(at + 1);
    }
    if (authorityEnd != std::string_view::npos) {
        rest.remove_prefix(authorityEnd);
        parts.path = rest.substr(0, rest.find('?'));
    }
    return parts;
}

// The URL's host and port are the Host header's. A port left out is the scheme's default in the URL, and
// in the Host header matches the URL's default port (a TLS proxy in front keeps the browser's Host).
bool IsSameAuthority(const UrlParts& url, std::string_view hostHeader) {
    if (url.scheme.empty()) {
        return false;
    }
    const std::string defaultPort = DefaultPort(url.scheme);
    Authority source = SplitAuthority(url.authority);
    Authority target = SplitAuthority(hostHeader);
    if (source.port.empty()) {
        source.port = defaultPort;
    }
    if (target.port.empty()) {
        target.port = defaultPort;
    }
    return !source.host.empty() && source.host == target.host && source.port == target.port;
}

// The decoded path of a URL as the request parser keeps it: without its leading "/".
std::string RequestPathOf(const UrlParts& url) {
    std::string path = UrlDecode(url.path);
    if (!path.empty()) {
        path.erase(0, 1);
    }
    return path;
}

// What a page loads as a document, a frame or with a script's fetch; anything else (a picture, sound,
// video, script, style sheet, track, font, worker, ...) is a page's part, which no link or form is.
bool IsNavigationOrFetch(std::string dest) {
    static constexpr std::array<std::string_view, 4> kKinds = {"document", "iframe", "frame", "empty"};
    ToLower(dest);
    for (std::string_view kind : kKinds) {
        if (dest == kind) {
            return true;
        }
    }
    return false;
}

} // namespace

ChangeSource JudgeChangeSource(const HttpFieldMap& headers, bool isPost, const std::string& requestPath,
                               const SharedFileTest& isSharedFile) {
    std::string value;
    if (!isPost && FindMapValue(headers, "SEC-FETCH-DEST", value) && !IsNavigationOrFetch(value)) {
        return ChangeSource::kUnproven;
    }
    const std::string host = GetMapValue(headers, "HOST");
    std::string referer;
    const bool hasReferer = FindMapValue(headers, "REFERER", referer);
    const UrlParts refererParts = SplitUrl(referer);
    const bool sameReferer = hasReferer && IsSameAuthority(refererParts, host);
    const std::string refererPath = sameReferer ? RequestPathOf(refererParts) : std::string();
    // A page stored in a share is nobody's evidence, whatever else the browser says of it.
    if (!isPost && sameReferer && isSharedFile(refererPath)) {
        return ChangeSource::kUnproven;
    }
    if (FindMapValue(headers, "SEC-FETCH-SITE", value)) {
        ToLower(value);
        if (value == "same-origin" || value == "none") {
            return ChangeSource::kOwnPage; // this server's own page, or the person typed the address
        }
        if (value == "cross-site" || value == "same-site") {
            return ChangeSource::kAnotherSite; // another site, or another port or sub-domain of this one
        }
    }
    if (FindMapValue(headers, "ORIGIN", value)) {
        return IsSameAuthority(SplitUrl(value), host) ? ChangeSource::kOwnPage : ChangeSource::kAnotherSite;
    }
    if (!hasReferer) {
        return isPost ? ChangeSource::kOwnPage : ChangeSource::kUnproven; // a POST without "Origin": a script
    }
    if (!sameReferer) {
        return ChangeSource::kAnotherSite;
    }
    // A folder's page (the address a link or the new-folder form of a skin leaves from), or the page the
    // request asks for itself (a logout from a message page). The root counts only for itself: a page may
    // cut its "Referer" down to the bare origin.
    const bool ownPage = refererPath == requestPath || (!refererPath.empty() && refererPath.back() == '/');
    return isPost || ownPage ? ChangeSource::kOwnPage : ChangeSource::kUnproven;
}

} // namespace Vuxo
