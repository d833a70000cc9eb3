// Host and Origin: the origin check over any Sec-Fetch-Site, Origin, Referer and Host values, and the
// Host syntax check. The browser's own word decides when it gives one; a page of the server's own host
// and port is never taken for another site's, nor "null" for the server's; a host that passes the syntax
// check holds nothing that could leave a URL or a playlist line.
#include "core/text/HostSyntax.h"
#include "service/dispatch/RequestOrigin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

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

void CheckHostSyntax(std::string_view host) {
    if (!Vuxo::IsValidHostAndPort(host)) {
        return;
    }
    Require(!host.empty() && host.size() < 1u << 20);
    for (const char c : host) {
        Require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
        Require(std::string_view("\"<>/@\\?#`{}|^ ").find(c) == std::string_view::npos);
    }
    // The server's own page at that host, in every form a browser names it, is the same origin.
    Vuxo::HttpFieldMap headers{{"HOST", std::string(host)}, {"ORIGIN", "http://" + std::string(host)}};
    Require(!Vuxo::ComesFromAnotherOrigin(headers));
    headers.erase("ORIGIN");
    headers.emplace("REFERER", "http://" + std::string(host) + "/pub/?x=1");
    Require(!Vuxo::ComesFromAnotherOrigin(headers));
    headers["REFERER"] = "null";
    Require(Vuxo::ComesFromAnotherOrigin(headers));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says which of the four headers come; the rest holds their values, NUL apart.
    const unsigned present = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const kNames[] = {"SEC-FETCH-SITE", "ORIGIN", "REFERER", "HOST"};
    Vuxo::HttpFieldMap headers;
    for (unsigned i = 0; i < 4; ++i) {
        const std::string_view value = NextPiece(rest);
        if ((present >> i) & 1u) {
            headers.emplace(kNames[i], std::string(value));
        }
    }
    const bool another = Vuxo::ComesFromAnotherOrigin(headers);
    const auto site = headers.find("SEC-FETCH-SITE");
    if (site != headers.end()) {
        if (site->second == "same-origin" || site->second == "none") {
            Require(!another);
        } else if (site->second == "cross-site" || site->second == "same-site") {
            Require(another);
        }
    }
    const auto host = headers.find("HOST");
    CheckHostSyntax(host != headers.end() ? std::string_view(host->second) : std::string_view());
    return 0;
}
