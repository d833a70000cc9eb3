/*
 * Checks that SplitFormLines appends, to an existing vector, one entry per line that ends in "\n"
 * or "\r\n". Each entry is trimmed of spaces and tabs and form-decoded ('+' as space, %XX
 * escapes), blank lines are skipped, and any text after the last line end is dropped.
 */
#include "core/text/FormLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vuxo {
namespace {

TEST(FormLines, EveryEndedLineTrimmedAndDecoded) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"no line end", {}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"  a b \t\n\n\r\n  \nc", {"a b"}},
        {"one+two%2Fthree\n%ED%95%9C\n", {"one two/three", "한"}},
        {"dir/\nfile.txt\n", {"dir/", "file.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The vector is pre-filled with "kept" to show that the function appends rather than
        // replaces.
        std::vector<std::string> lines = {"kept"};
        SplitFormLines(lines, c.text);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected);
    }
}

} // namespace
} // namespace Vuxo
