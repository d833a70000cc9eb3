/*
 * Path helpers that work only on text, each written once as a template over the character type.
 * Every public function forwards to the template for either char or char16_t. AnySegment walks the
 * segments between caller-chosen separators and hands each one to a test function.
 */
#include "core/text/PathHelpers.h"

#include <algorithm>
#include <vector>

namespace Vuxo {
namespace {

// Both separators as a NUL-ended array, so the find_* calls read it as a two-character set.
template <typename Char> constexpr Char kBothSeparators[] = {Char('/'), Char('\\'), Char(0)};

template <typename Char> bool IsEitherSeparator(Char c) {
    return c == Char('/') || c == Char('\\');
}

template <typename Char> std::basic_string<Char> FileNameOf(std::basic_string_view<Char> path) {
    using View = std::basic_string_view<Char>;
    // This is the last character that is not a separator, so trailing separators are skipped. An
    // empty path, or one made only of separators, has none and gives "".
    const size_t last = path.find_last_not_of(kBothSeparators<Char>);
    if (last == View::npos)
        return {};
    // When last is 0 there is no earlier character; last - 1 would wrap to npos and search the
    // whole path. For example, "a/b/" gives last 2, separator 1, start 2 and the result "b".
    const size_t separator = last == 0 ? View::npos : path.find_last_of(kBothSeparators<Char>, last - 1);
    const size_t start = separator == View::npos ? 0 : separator + 1;
    return std::basic_string<Char>(path.substr(start, last + 1 - start));
}

template <typename Char> std::basic_string<Char> ExtensionOf(std::basic_string_view<Char> path) {
    using View = std::basic_string_view<Char>;
    const size_t dot = path.rfind(Char('.'));
    // A separator after the dot means the dot belongs to a directory name: "a.b/c" gives "", and
    // "x.tar.gz" gives "gz".
    if (dot == View::npos || path.find_first_of(kBothSeparators<Char>, dot + 1) != View::npos)
        return {};
    return std::basic_string<Char>(path.substr(dot + 1));
}

template <typename Char>
std::basic_string<Char> Combine(std::basic_string_view<Char> base, std::basic_string_view<Char> more) {
    using String = std::basic_string<Char>;
    constexpr Char slash = Char('/');
    String joined;
    // An absolute `more` replaces `base`; when either side is empty the other is taken unchanged;
    // otherwise the two are joined with one slash.
    if (!more.empty() && more.front() == slash)
        joined = String(more);
    else if (base.empty() || more.empty())
        joined = String(base.empty() ? more : base);
    else
        joined = String(base) + slash + String(more);

    // These are views into `joined`, which must stay alive until `result` is built from them.
    std::vector<std::basic_string_view<Char>> parts;
    const std::basic_string_view<Char> whole(joined);
    size_t start = 0;
    // The `<=` also visits the segment after the last slash. A trailing slash yields a final empty
    // segment, which is skipped like the empty ones between repeated slashes.
    while (start <= whole.size()) {
        size_t end = whole.find(slash, start);
        if (end == whole.npos)
            end = whole.size();
        const auto part = whole.substr(start, end - start);
        const bool dot = part.size() == 1 && part[0] == Char('.');
        const bool dotDot = part.size() == 2 && part[0] == Char('.') && part[1] == Char('.');
        // A ".." with nothing before it is dropped, so "/.." gives "/" and "../a" gives "a".
        if (dotDot) {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && !dot) {
            parts.push_back(part);
        }
        start = end + 1;
    }

    String result;
    // For example, "/a/b" with "../c/" joins to "/a/b/../c/", keeps "a" and "c", and builds
    // "/a/c/".
    if (!whole.empty() && whole.front() == slash)
        result.push_back(slash);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result.push_back(slash);
        result.append(parts[i]);
    }
    // The trailing slash is added only when components remain, so "/" stays "/" rather than "//",
    // and "a/.." gives "".
    if (!parts.empty() && whole.back() == slash)
        result.push_back(slash);
    return result;
}

template <typename Char> std::basic_string<Char> ParentOf(std::basic_string_view<Char> path) {
    constexpr Char slash = Char('/');
    // With no slash at all there is no parent. Otherwise the loop below backs over a run of
    // slashes, so "/a//b" gives "/a", and a run that reaches the start gives "/".
    size_t end = path.rfind(slash);
    if (end == path.npos)
        return {};
    while (end > 0 && path[end - 1] == slash)
        --end;
    if (end == 0)
        return std::basic_string<Char>(1, slash);
    return std::basic_string<Char>(path.substr(0, end));
}

} // namespace

std::string GetFileName(std::string_view path) {
    return FileNameOf(path);
}
std::u16string GetFileName(std::u16string_view path) {
    return FileNameOf(path);
}

std::string GetFileExtension(std::string_view path) {
    return ExtensionOf(path);
}
std::u16string GetFileExtension(std::u16string_view path) {
    return ExtensionOf(path);
}

std::string CombinePath(std::string_view base, std::string_view more) {
    return Combine(base, more);
}
std::u16string CombinePath(std::u16string_view base, std::u16string_view more) {
    return Combine(base, more);
}

std::string GetParentDirectory(std::string_view path) {
    return ParentOf(path);
}
std::u16string GetParentDirectory(std::u16string_view path) {
    return ParentOf(path);
}

// The result of find_first_of is clamped to the size, so the last segment ends at the path's end.
// For example, "a//b" with "/" tests "a", "", then "b" and stops at the first that passes.
bool AnySegment(std::string_view path, std::string_view separators, bool (*test)(std::string_view segment)) {
    size_t start = 0;
    while (true) {
        const size_t end = std::min(path.find_first_of(separators, start), path.size());
        if (test(path.substr(start, end - start))) {
            return true;
        }
        // The loop ends only after the segment that reaches the end has been tested, so "a/" also
        // tests an empty segment.
        if (end == path.size()) {
            return false;
        }
        start = end + 1;
    }
}

bool HasParentSegment(std::string_view path, std::string_view separators) {
    // The lambda captures nothing, so it converts to the plain function pointer that AnySegment
    // takes.
    return AnySegment(path, separators, [](std::string_view segment) { return segment == ".."; });
}

} // namespace Vuxo
