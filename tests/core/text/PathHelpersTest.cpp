/*
 * Tests the path helpers on narrow and UTF-16 strings, treating both '/' and '\\' as separators.
 * GetFileName and GetParentDirectory ignore trailing separators. GetFileExtension only looks in
 * the last component. CombinePath joins with '/' and resolves "." and ".." and repeated
 * separators.
 */
#include "core/text/PathHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace Vuxo {
namespace {

struct Case {
    std::string path;
    std::string expected;
};

// Trailing separators of either kind are skipped before the last component is taken, so a path of
// only separators gives "".
TEST(GetFileName, TakesTheLastComponent) {
    const Case cases[] = {
        {"C:\\dir\\file.txt", "file.txt"},
        {"/", ""},
        {"", ""},
        {"//\\", ""},
        {"a/b/", "b"},
        {"a\\b\\\\", "b"},
        {"name", "name"},
        {"/x", "x"},
        {"dir/sub\\mixed.tar.gz", "mixed.tar.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileName(c.path), c.expected) << c.path;
    EXPECT_EQ(GetFileName(u"/\uD55C/\uAE00.txt/"), u"\uAE00.txt");
}

// The dot must lie in the last component: a dot in a directory name gives "". A leading dot still
// counts, and a dot at the very end gives "".
TEST(GetFileExtension, TakesTheTextAfterTheLastDot) {
    const Case cases[] = {
        {"x.tar.gz", "gz"},
        {".htaccess", "htaccess"},
        {"dir.d/readme", ""},
        {"dir.d\\readme", ""},
        {"readme", ""},
        {"name.", ""},
        {"", ""},
        {"a/b.TXT", "TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileExtension(c.path), c.expected) << c.path;
    EXPECT_EQ(GetFileExtension(u"\uD55C.\uAE00"), u"\uAE00");
}

// An absolute second part replaces the base. ".." past the root of an absolute path stops at "/",
// while in a relative path it just drops components, possibly down to "". A trailing '/' in the
// second part is kept, and a backslash base is joined with '/'.
TEST(CombinePath, JoinsAndNormalises) {
    const struct {
        std::string base, more, expected;
    } cases[] = {
        {"/srv/share", "file.txt", "/srv/share/file.txt"},
        {"/srv/share/", "sub/file.txt", "/srv/share/sub/file.txt"},
        {"/srv/share", "/etc/passwd", "/etc/passwd"},
        {"/srv/share", "", "/srv/share"},
        {"", "rel/x", "rel/x"},
        {"/srv//share/./a", "../b", "/srv/share/b"},
        {"/srv", "../../..", "/"},
        {"/srv", "../../etc", "/etc"},
        {"a", "../../b", "b"},
        {"a", "..", ""},
        {"a/b", "c/", "a/b/c/"},
        {"a/b", "c/..", "a/b"},
        {"a\\b", "c", "a\\b/c"},
        {"/", "", "/"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CombinePath(c.base, c.more), c.expected) << c.base << " + " << c.more;
    EXPECT_EQ(CombinePath(u"/\uD55C/./x", u"../\uAE00"), u"/\uD55C/\uAE00");
}

TEST(GetParentDirectory, RemovesTheLastComponent) {
    // Repeated separators count as one, so "a//b" gives "a" and "//a" gives "/". The root is its
    // own parent.
    const Case cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a/b"}, {"/a", "/"},   {"/", "/"},   {"a", ""},
        {"", ""},       {"a/b", "a"},      {"a//b", "a"}, {"//a", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParentDirectory(c.path), c.expected) << c.path;
    EXPECT_EQ(GetParentDirectory(u"/home/\uD55C/run.sh"), u"/home/\uD55C");
}

} // namespace
} // namespace Vuxo
