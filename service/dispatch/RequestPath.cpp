/*
 * Splits a decoded request path, given without its leading "/", into its first segment (the mount
 * name) and the rest, and judges it. IsValid refuses a leading slash, an empty segment or a parent
 * reference. GetCanonical maps backslashes to slashes and drops leading and repeated separators.
 */
#include "service/dispatch/RequestPath.h"

#include "core/text/PathHelpers.h"
#include "core/text/StringHelpers.h"
#include "core/text/Utf8.h"

namespace Vuxo {

// For "docs/a/b" the mount name is "docs" and the rest "a/b"; for "docs" the rest stays empty.
RequestPath::RequestPath(std::string path) : m_whole(std::move(path)) {
    const size_t slash = m_whole.find('/');
    if (slash == std::string::npos) {
        m_mountName = m_whole;
    } else {
        m_mountName = m_whole.substr(0, slash);
        m_rest = m_whole.substr(slash + 1);
    }
}

bool RequestPath::HasParentReference() const {
    return HasParentSegment(m_whole, kSlashOrBackslash);
}

bool RequestPath::IsValid() const {
    if (m_whole.empty()) {
        return true;
    }
    if (m_whole.front() == '/' || m_whole.find("//") != std::string::npos) {
        return false;
    }
    return !HasParentReference();
}

std::string RequestPath::GetCanonical() const {
    // No canonical form exists for a path that climbs, so it yields an empty string.
    if (HasParentReference()) {
        return {};
    }
    // For "\\a\\\\b/" this gives "a/b/": a trailing separator is kept.
    std::string canonical;
    canonical.reserve(m_whole.size());
    for (char c : m_whole) {
        if (c == '\\') {
            c = '/';
        }
        // Leading separators vanish and a run of them becomes one.
        if (c == '/' && (canonical.empty() || canonical.back() == '/')) {
            continue;
        }
        canonical.push_back(c);
    }
    return canonical;
}

bool IsAcceptablePathText(std::string_view path) {
    return path.find('\0') == std::string_view::npos && IsValidUtf8(path);
}

} // namespace Vuxo
