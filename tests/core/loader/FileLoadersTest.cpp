/*
 * Tests the file loaders on real files in a temporary folder. It covers whole binary reads,
 * refusal of paths that are not readable regular files, a short read, and the byte order mark rule
 * of the UTF-8 text loader. Buffers start non-empty, so each case shows whether a load replaces,
 * clears or keeps them.
 */
#include "core/loader/Loaders.h"
#include "core/text/Utf8.h"

#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace Vuxo {
namespace {

using Fixtures::TempDir;

TEST(LoadFileData, ReadsWholeFilesOfAnySize) {
    TempDir folder;
    // Bytes including NUL, 0xFF and CRLF, followed by 100000 more, must come back unchanged. An
    // empty file loads as empty. The non-ASCII file name covers such paths.
    std::string bytes = std::string("bin\0\xff\r\n", 7) + std::string(100000, 'z');
    for (const std::string& content : {bytes, std::string()}) {
        ByteBuffer buffer = {'o', 'l', 'd'};
        ASSERT_TRUE(LoadFileData(buffer, folder.Write("한글 파일.bin", content)));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    }
}

TEST(LoadFileData, RefusesWhatIsNotAReadableRegularFile) {
    TempDir folder;
    ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0); // opening it must not block
    // A missing file, the folder path with an empty name, a FIFO and an empty path all fail and
    // leave the buffer empty.
    for (const std::string& path :
         {folder.Path("missing"), folder.Path(""), folder.Path("pipe"), std::string()}) {
        ByteBuffer buffer = {'o', 'l', 'd'};
        EXPECT_FALSE(LoadFileData(buffer, path)) << path;
        EXPECT_TRUE(buffer.empty()) << path;
    }
}

// sysfs files are regular files that report a whole page but deliver a few bytes: a real short read.
TEST(LoadFileData, ShortReadFails) {
    for (const char* path :
         {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat info {};
        // Uses the first of these files that is regular and reports more than 64 bytes. The load
        // must fail when fewer bytes arrive than the size reported.
        if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 64) {
            ByteBuffer buffer = {'o', 'l', 'd'};
            EXPECT_FALSE(LoadFileData(buffer, path)) << path;
            EXPECT_TRUE(buffer.empty());
            return;
        }
    }
    GTEST_SKIP() << "no sysfs file with an oversized reported size here";
}

TEST(LoadUtf8TextFile, NeedsTheByteOrderMark) {
    struct Case {
        std::string bytes;
        bool loads;
        std::string text;
    };
    // Only the full EF BB BF prefix loads, and exactly one mark is removed, so a second one stays
    // in the text. Line endings are kept as they are.
    const Case cases[] = {
        {"", false, ""},
        {"\xEF\xBB", false, ""},
        {"\xEF\xBB\xBF", true, ""},
        {"\xEF\xBB\xBF한국어\r\n", true, "한국어\r\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", true, "\xEF\xBB\xBF"},
        {"Quillo Corvanta UI Language File\n", false, ""},
        {"\xEF\xBB\xBEtext", false, ""},
    };
    TempDir folder;
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(LoadUtf8TextFile(text, folder.Write("file.wul", c.bytes)), c.loads) << c.bytes;
        EXPECT_EQ(text, c.loads ? c.text : "unchanged") << c.bytes;
    }
    std::string text;
    // A path given as UTF-16 reaches the same file. The failing loads after it leave the text as
    // it was.
    ASSERT_TRUE(LoadUtf8TextFile(text, Utf8ToWide(folder.Write("영어.wul", "\xEF\xBB\xBFwide"))));
    EXPECT_EQ(text, "wide");
    EXPECT_FALSE(LoadUtf8TextFile(text, folder.Path("missing.wul")));
    EXPECT_FALSE(LoadUtf8TextFile(text, folder.Path("")));
    EXPECT_EQ(text, "wide");
}

} // namespace
} // namespace Vuxo
