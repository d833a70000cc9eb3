// The request path, as the request target decodes to it and as given: a path accepted as text is UTF-8
// that decodes and encodes back to itself, without NUL; the canonical form that a redirect names is
// itself canonical, leaves nothing below the root and keeps a valid path as it is; the share name and
// the rest put back together give the path.
#include "core/http/HeaderParsing.h"
#include "core/text/Utf8.h"
#include "service/dispatch/RequestPath.h"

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

bool HasDotDotSegment(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

void CheckPath(const std::string& text) {
    if (Vuxo::IsAcceptablePathText(text)) {
        Require(text.find('\0') == std::string::npos);
        Require(Vuxo::WideToUtf8(Vuxo::Utf8ToWide(text)) == text);
    }
    const Vuxo::RequestPath path(text);
    const std::string& mount = path.GetMountName();
    Require(mount.find('/') == std::string::npos);
    Require(mount.size() == text.size() ? path.GetRest().empty() : mount + "/" + path.GetRest() == text);

    const std::string canonical = path.GetCanonical();
    Require(canonical.size() <= text.size());
    Require(canonical.empty() || canonical.front() != '/');
    Require(canonical.find("//") == std::string::npos && canonical.find('\\') == std::string::npos);
    Require(!HasDotDotSegment(canonical));
    const Vuxo::RequestPath again(canonical);
    Require(again.IsValid() && !again.HasParentReference() && again.GetCanonical() == canonical);
    if (path.HasParentReference()) {
        Require(!path.IsValid() && canonical.empty());
    }
    if (path.IsValid() && text.find('\\') == std::string::npos) {
        Require(canonical == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckPath(std::string(input));
    // The same bytes as a request target: the path a request line gives.
    CheckPath(Vuxo::DecodeRequestPath(input));
    return 0;
}
