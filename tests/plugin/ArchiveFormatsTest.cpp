// The cases the ZIP plug-in (Mevrin) and the RAR plug-in (Vondel) share, run against both: each format
// names its library and how the tools list and check its archives. What only one format has stays in
// ZipTest.cpp and RarTest.cpp.
#include "PluginTestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PluginTest {

// What each format's library answers with and which tools read it back. Outside the unnamed namespace,
// so that the test names read ArchiveFormat.Case<PluginTest::Zip>.
struct Zip {
    static constexpr const char* kLibrary = "Mevrin";
    static constexpr const char* kContentType = "application/x-zip-compressed";
    static constexpr const char* kExtension = ".zip";
    static constexpr const char* kRootWord = "zipped"; // in the download name of a selection of shares
    static constexpr const char* kList = "zipinfo -1";
    static constexpr const char* kCheck = "unzip -t";
    static constexpr const char* kDamaged = "bad CRC"; // what the check says of a member its CRC fails
    static constexpr const char* kExtract = "unzip -p";
};

struct Rar {
    static constexpr const char* kLibrary = "Vondel";
    static constexpr const char* kContentType = "application/x-rar-compressed";
    static constexpr const char* kExtension = ".rar";
    static constexpr const char* kRootWord = "RAR";
    static constexpr const char* kList = "lsar";
    static constexpr const char* kCheck = "lsar -t";
    static constexpr const char* kDamaged = "Checksum failed";
    static constexpr const char* kExtract = "unar -q -o -";
};

namespace {

template <typename Format> class ArchiveFormat : public ArchivePluginTest {
protected:
    ArchiveFormat() : ArchivePluginTest(Format::kLibrary, Format::kContentType, Format::kExtension) {}

    // The names in the archive, one a line, in their order (after the line that names the archive, where
    // the tool prints one).
    static std::string List(const std::string& archive) {
        const std::string output = RunCommand(std::string(Format::kList) + " " + ShellQuote(archive)).output;
        return output.rfind(archive + ":", 0) == 0 ? output.substr(output.find('\n') + 1) : output;
    }
    // Every member tested, one line each.
    static CommandResult Check(const std::string& archive) {
        return RunCommand(std::string(Format::kCheck) + " " + ShellQuote(archive));
    }
    // The bytes of one member as the tool extracts them, damaged or not.
    static std::string Extract(const std::string& archive, const std::string& member) {
        const std::string command =
            std::string(Format::kExtract) + " " + ShellQuote(archive) + " " + ShellQuote(member);
        return RunCommand("(" + command + " 2>/dev/null)").output;
    }
};

using Formats = ::testing::Types<Zip, Rar>;
TYPED_TEST_SUITE(ArchiveFormat, Formats);

TYPED_TEST(ArchiveFormat, ABackslashInANameIsNotASeparator) {
    this->share.Write("d/..\\..\\evil.txt", "e");
    FakeRequest request = MakeRequest("share", this->share.Path(), "share/", "d/\n");
    this->RunArchive(request);
    EXPECT_EQ(this->List(this->Save(request)), "d/\nd/.._.._evil.txt\n");
}

TYPED_TEST(ArchiveFormat, AnEntryNamedAgainAndAgainGoesInOnce) {
    // However often a short request names a file or folder, it is sent once, where it was named first.
    this->share.Write("big.bin", std::string(64 * 1024, 'x'));
    this->share.Write("docs/a.txt", "a");
    std::string selection = "docs/\n";
    for (int i = 0; i < 200; ++i) {
        selection += i % 2 == 0 ? "big.bin\n" : "docs\n";
    }
    FakeRequest request = MakeRequest("share", this->share.Path(), "share/", selection);
    this->RunArchive(request);
    EXPECT_LT(request.response.body.size(), 2 * 64 * 1024u);
    EXPECT_EQ(this->List(this->Save(request)), "docs/\ndocs/a.txt\nbig.bin\n");
}

TYPED_TEST(ArchiveFormat, DownloadNames) {
    TempDir& share = this->share;
    share.Write("docs/sub/a.txt", "a");
    share.Write("docs/sub/b_c.txt", "b");
    share.Write("docs/sub/x:y.txt", "c");
    share.Write("pics/p.jpg", "p");
    share.Write("docs/sub/사진", "k");
    struct Case {
        std::string requestPath;
        std::string selection;
        std::string userAgent;
        std::string name; // the file name before and after the extension
        std::string after;
    };
    const std::string mime = "=?UTF-8?Q?";
    const Case cases[] = {
        {"share/docs/sub/", "a.txt\n", "", mime + "a.txt", "?="},
        {"share/docs/sub/", "a.txt\nb_c.txt\n", "", mime + "sub", "?="},
        {"", "share/\nother/\n", "", mime + "corvanta=5f" + TypeParam::kRootWord + "=5froot", "?="},
        {"share/", "pics/\n", "", mime + "pics", "?="},
        {"share/docs/sub/", "b_c.txt\n", "Mozilla/4.0 (compatible; MSIE 6.0)", "b_c.txt", ""},
        {"share/docs/sub/", "x:y.txt\n", "", mime + "x=5fy.txt", "?="},
        {"share/docs/sub/", "사진\n", "Mozilla/4.0 (compatible; MSIE 8.0)", "%ec%82%ac%ec%a7%84", ""},
        {"share/docs/sub/", "사진\n", "Mozilla/5.0 Firefox", mime + "=ec=82=ac=ec=a7=84", "?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        FakeRequest request = MakeRequest("share", share.Path(), c.requestPath, c.selection);
        if (!c.userAgent.empty()) {
            request.headers["USER-AGENT"] = c.userAgent;
        }
        this->RunArchive(request);
        EXPECT_EQ(request.response.Header("Content-Disposition"),
                  "attachment; filename=\"" + c.name + TypeParam::kExtension + c.after + "\"");
    }
}

TYPED_TEST(ArchiveFormat, OnlyRegularFilesAndFoldersAreTakenAndLinkLoopsAreNotFollowed) {
    TempDir& share = this->share;
    share.Write("tree/real.txt", "real");
    share.Write("target.txt", "linked");
    ASSERT_EQ(::mkfifo(share.Path("tree/pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(share.Path("target.txt"), share.Path("tree/link.txt"));
    std::filesystem::create_directory_symlink(share.Path("tree"), share.Path("tree/loop"));
    std::filesystem::create_symlink(share.Path("nowhere"), share.Path("tree/dangling"));
    FakeRequest request = MakeRequest("share", share.Path(), "share/", "tree/\ntree/pipe\n");
    this->RunArchive(request);
    const std::string archive = this->Save(request);
    EXPECT_EQ(this->List(archive), "tree/\ntree/link.txt\ntree/real.txt\n");
    EXPECT_EQ(this->Extract(archive, "tree/link.txt"), "linked");
}

TYPED_TEST(ArchiveFormat, UnreadableEntriesAndFilesOfOtherKindsAreLeftOutAndTheWalkGoesOn) {
    TempDir& share = this->share;
    share.Write("tree/a/x.txt", "x");
    share.Write("tree/b/y.txt", "y");
    share.Write("tree/c.txt", "c");
    share.Write("tree/d.txt", "d");
    ASSERT_EQ(::mkfifo(share.Path("tree/pipe").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(share.Path("tree"), share.Path("tree/loop"));
    OpenToEveryone(share.Path());
    ASSERT_EQ(::chmod(share.Path("tree/a").c_str(), 0), 0);
    ASSERT_EQ(::chmod(share.Path("tree/c.txt").c_str(), 0), 0);
    FakeRequest request = MakeRequest("share", share.Path(), "share/", "tree/\ntree/pipe\n");
    ASSERT_TRUE(RunUnprivileged(this->plugin, request));
    ASSERT_EQ(request.response.Header("Content-Length"), std::to_string(request.response.body.size()));
    EXPECT_EQ(this->List(this->Save(request)), "tree/\ntree/b/\ntree/b/y.txt\ntree/d.txt\n");
}

// A file that shrinks, grows or vanishes once the archive length has gone out, between two files that
// stay: one warning names it, the archive keeps its length and the tools find that file damaged.
TYPED_TEST(ArchiveFormat, AFileThatChangesAfterListingKeepsItsLengthAndIsMarkedDamaged) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"shrank", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 3), 0); }},
        {"grew", [](const std::string& path) { ASSERT_TRUE(WriteFile(path, std::string(20000, 'g'))); }},
        {"vanished", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        folder.Write("before.txt", "before");
        const std::string changing = folder.Write("changing.bin", std::string(10000, 'c'));
        folder.Write("after.txt", "after");
        FakeRequest request =
            MakeRequest("share", folder.Path(), "share/", "before.txt\nchanging.bin\nafter.txt\n");
        request.onHeader = [&](const std::string& name, const std::string&) {
            if (name == "Content-Length") {
                c.change(changing);
            }
        };
        this->RunArchive(request);
        ASSERT_EQ(request.logs.size(), 1u);
        EXPECT_EQ(request.logs[0].first, CORVANTA_LOG_WARNING);
        EXPECT_NE(request.logs[0].second.find(changing), std::string::npos);
        const std::string archive = this->Save(request);
        const CommandResult check = this->Check(archive);
        EXPECT_NE(check.exitCode, 0) << check.output;
        EXPECT_TRUE(LineHas(check.output, "before.txt", "OK")) << check.output;
        EXPECT_TRUE(LineHas(check.output, "after.txt", "OK")) << check.output;
        EXPECT_FALSE(LineHas(check.output, "changing.bin", "OK")) << check.output;
        EXPECT_TRUE(LineHas(check.output, "changing.bin", TypeParam::kDamaged)) << check.output;
        EXPECT_EQ(this->Extract(archive, "changing.bin").size(), 10000u);
    }
}

// Links out of the share, selected or met in a walk, bring nothing of the outside into the archive even
// when the host resolves every name without looking at links; one that stays inside is taken.
TYPED_TEST(ArchiveFormat, NothingOutsideTheShareGoesInEvenFromACarelessHost) {
    TempDir& share = this->share;
    const std::string canary = "CANARY-outside-the-share";
    const std::string secret = this->work.Write("outside/secret.txt", canary);
    share.Write("docs/a.txt", "inside");
    std::filesystem::create_symlink(secret, share.Path("link-out.txt"));
    std::filesystem::create_symlink(secret, share.Path("docs/link-out.txt"));
    std::filesystem::create_symlink("a.txt", share.Path("docs/link-in.txt"));
    FakeRequest request = MakeRequest("share", share.Path(), "share/", "link-out.txt\ndocs/\n");
    this->RunArchive(request);
    EXPECT_EQ(request.response.body.find(canary), std::string::npos);
    EXPECT_EQ(request.response.body.find("link-out.txt"), std::string::npos);
    EXPECT_NE(request.response.body.find("link-in.txt"), std::string::npos);
}

// A client gone in the middle of the data ends the request at once, as a failure.
TYPED_TEST(ArchiveFormat, AFailedWriteEndsTheRequest) {
    this->share.Write("big.bin", std::string(1 << 20, 'b'));
    this->share.Write("more.bin", std::string(1 << 20, 'm'));
    FakeRequest request = MakeRequest("share", this->share.Path(), "share/", "big.bin\nmore.bin\n");
    request.failAfterBytes = 1000;
    EXPECT_EQ(this->plugin.Run(request), 0);
    EXPECT_EQ(request.response.callsAfterFailure, 0);
    EXPECT_FALSE(request.response.ended);
}

} // namespace
} // namespace PluginTest
