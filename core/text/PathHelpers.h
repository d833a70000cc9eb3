// Helpers on path names held as text; they never touch the file system.
// GetFileName and GetFileExtension take both "/" and "\" as separators (names that came
// from Windows clients); CombinePath and GetParentDirectory work on Linux paths, where only
// "/" separates; the segment checks take the separators from their caller. Stateless; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace Vuxo {

// The last component, trailing separators ignored: "a/b/" -> "b", "/" -> "".
std::string GetFileName(std::string_view path);
std::u16string GetFileName(std::u16string_view path);

// The text after the last ".", or "" when there is none or a separator follows it.
std::string GetFileExtension(std::string_view path);
std::u16string GetFileExtension(std::u16string_view path);

// Joins `more` onto `base` (an absolute `more` replaces `base`) and normalises the result:
// repeated "/" become one, "." components go, ".." removes the component before it and is
// dropped at the top of the path, so the result never climbs above `base`'s start. A trailing
// "/" is kept; a relative path that cancels out entirely gives "".
std::string CombinePath(std::string_view base, std::string_view more);
std::u16string CombinePath(std::u16string_view base, std::u16string_view more);

// The path without its last component: "/a/b" -> "/a", "/a/b/" -> "/a/b", "/a" -> "/",
// "a" -> "".
std::string GetParentDirectory(std::string_view path);
std::u16string GetParentDirectory(std::u16string_view path);

// The separator sets of the segment checks below. Each caller names the one it means: a name the system
// opens is split at "/" alone ("\" is a byte of a Linux name); a path a client sent is also split at "\",
// as a Windows client means it.
inline constexpr std::string_view kSlash = "/";
inline constexpr std::string_view kSlashOrBackslash = "/\\";

// True when `test` holds for a segment of `path`: the texts between separators (any byte of
// `separators`), the ends counting as separators, so "" is one empty segment and "a/" ends with one.
bool AnySegment(std::string_view path, std::string_view separators, bool (*test)(std::string_view segment));

// True when a segment of `path` is exactly "..": "..", "a/..", "../b". "...", "..a" and "a.." are names.
// The one check for a parent reference in a name; its callers' separators decide what a segment is.
bool HasParentSegment(std::string_view path, std::string_view separators);

} // namespace Vuxo
