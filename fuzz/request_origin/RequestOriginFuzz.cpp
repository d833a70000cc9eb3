// Host and Origin: where a request that changes something comes from, over any Sec-Fetch-Site,
// Sec-Fetch-Dest, Origin, Referer and Host values, method, request path and answer of the shared-file
// test; and the Host syntax check. The browser's own word decides where it gives one; a picture or sound
// a page loads, or a page stored in a share, proves nothing for a GET; a page of the server's own host and
// port (in every form a browser names it) is never taken for another site's, nor "null" for the
// server's; a host that passes the syntax check holds nothing that could leave a URL or a playlist line.
#include "core/text/HostSyntax.h"
#include "core/text/StringHelpers.h"
#include "service/dispatch/RequestOrigin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Vuxo::ChangeSource;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The next NUL-separated piece of the input.
std::string_view NextPiece(std::string_view& rest) {
    const size_t end = rest.find('\0');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return piece;
}

std::string Lower(std::string text) {
    Vuxo::ToLower(text);
    return text;
}

bool IsPagePart(const Vuxo::HttpFieldMap& headers) {
    const auto dest = headers.find("SEC-FETCH-DEST");
    if (dest == headers.end()) {
        return false;
    }
    const std::string kind = Lower(dest->second);
    return kind != "document" && kind != "iframe" && kind != "frame" && kind != "empty";
}

void CheckOwnHost(std::string_view host, const std::string& path) {
    if (!Vuxo::IsValidHostAndPort(host)) {
        return;
    }
    Require(!host.empty());
    for (const char c : host) {
        Require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
        Require(std::string_view("\"<>/@\\?#`{}|^ ").find(c) == std::string_view::npos);
    }
    const auto never = [](const std::string&) { return false; };
    const auto always = [](const std::string&) { return true; };
    const std::string h(host);
    for (const bool isPost : {false, true}) {
        Vuxo::HttpFieldMap headers{{"HOST", h}, {"ORIGIN", "http://" + h}};
        Require(Vuxo::JudgeChangeSource(headers, isPost, path, never) == ChangeSource::kOwnPage);
        headers["ORIGIN"] = "null";
        Require(Vuxo::JudgeChangeSource(headers, isPost, path, never) == ChangeSource::kAnotherSite);
        headers.erase("ORIGIN");
        headers.emplace("REFERER", "http://" + h + "/pub/?x=1");
        Require(Vuxo::JudgeChangeSource(headers, isPost, path, never) == ChangeSource::kOwnPage);
        // The same page stored in a share proves nothing for a GET.
        Require(Vuxo::JudgeChangeSource(headers, isPost, path, always) ==
                (isPost ? ChangeSource::kOwnPage : ChangeSource::kUnproven));
    }
    // Behind a TLS proxy that keeps a Host without a port.
    if (host.find(':') == std::string_view::npos) {
        const Vuxo::HttpFieldMap headers{{"HOST", h}, {"ORIGIN", "https://" + h}};
        Require(Vuxo::JudgeChangeSource(headers, false, path, never) == ChangeSource::kOwnPage);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says which of the five headers come, whether it is a POST and what the shared-file
    // test answers; the rest holds the header values and the request path, NUL apart.
    const unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const kNames[] = {"SEC-FETCH-SITE", "SEC-FETCH-DEST", "ORIGIN", "REFERER", "HOST"};
    Vuxo::HttpFieldMap headers;
    for (unsigned i = 0; i < 5; ++i) {
        const std::string_view value = NextPiece(rest);
        if ((flags >> i) & 1u) {
            headers.emplace(kNames[i], std::string(value));
        }
    }
    const bool isPost = (flags & 0x20u) != 0;
    const bool sharedFile = (flags & 0x40u) != 0;
    const std::string path(NextPiece(rest));
    int asked = 0;
    const ChangeSource source = Vuxo::JudgeChangeSource(headers, isPost, path, [&](const std::string&) {
        ++asked;
        return sharedFile;
    });
    Require(source == ChangeSource::kOwnPage || source == ChangeSource::kAnotherSite ||
            source == ChangeSource::kUnproven);
    Require(asked <= 1);
    if (!isPost && IsPagePart(headers)) {
        Require(source == ChangeSource::kUnproven);
    }
    const auto site = headers.find("SEC-FETCH-SITE");
    // What a GET proves nothing by goes before the browser's word.
    const bool gated = !isPost && (IsPagePart(headers) || (asked > 0 && sharedFile));
    if (site != headers.end() && !gated) {
        const std::string word = Lower(site->second);
        if (word == "same-origin" || word == "none") {
            Require(source == ChangeSource::kOwnPage);
        } else if (word == "cross-site" || word == "same-site") {
            Require(source == ChangeSource::kAnotherSite);
        }
    }
    if (isPost && headers.count("SEC-FETCH-SITE") == 0 && headers.count("ORIGIN") == 0 &&
        headers.count("REFERER") == 0) {
        Require(source == ChangeSource::kOwnPage); // a script's POST
    }
    const auto host = headers.find("HOST");
    CheckOwnHost(host != headers.end() ? std::string_view(host->second) : std::string_view(), path);
    return 0;
}
