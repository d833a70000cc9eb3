// The export side of the plug-in interface, as the program's loader binds it, and the parsing of the
// selection that every plug-in shares (observed through the M3U plug-in, whose output lists it).
#include "PluginTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace PluginTest {
namespace {

// One expected answer set per plug-in: library is the name PluginLibrary::PathOf turns into
// plugin/<library>/<library>.so, and the other four fields are the strings its identity exports
// must return.
struct Identity {
    const char* library;
    const char* name;
    const char* author;
    const char* version;
    const char* rights;
};

// The two archive plug-ins require the authority string "LD" and the two playlist plug-ins "DL";
// the test below also expects all four to report the action type.
const Identity kIdentities[] = {
    {"Mevrin", "ZIP 파일로 묶어 받기", "corvanta@quillo.example", "0.3", "LD"},
    {"Vondel", "RAR 파일로 묶어 받기", "corvanta@quillo.example", "0.3", "LD"},
    {"Tolvane", "asx 목록으로 스트리밍", "Qado", "1.1", "DL"},
    {"Kestrin", "m3u 목록으로 스트리밍", "Qado", "1.1", "DL"},
};

// Each library is loaded without a table argument, and instance is still expected to be non-null,
// so Initialize has run. EXPECT_STREQ compares the text, not the pointers.
TEST(PluginExports, EveryLibraryAnswersItsIdentity) {
    for (const Identity& expected : kIdentities) {
        SCOPED_TRACE(expected.library);
        PluginLibrary plugin(expected.library);
        EXPECT_NE(plugin.instance, nullptr);
        EXPECT_STREQ(plugin.getName(), expected.name);
        EXPECT_STREQ(plugin.getAuthor(), expected.author);
        EXPECT_STREQ(plugin.getVersion(), expected.version);
        EXPECT_EQ(plugin.getType(), CORVANTA_PLUGIN_TYPE_ACTION);
        EXPECT_STREQ(plugin.getRequiredAuthority(), expected.rights);
    }
}

// nm -D --defined-only lists the dynamic symbols each .so defines. The set must equal the eight
// exports exactly, so one extra visible symbol fails the test as surely as a missing one.
TEST(PluginExports, OnlyTheEightExportsAreVisible) {
    const std::set<std::string> expected = {"Initialize",           "Finalize",         "GetPlugInName",
                                            "GetPlugInAuthor",      "GetPlugInVersion", "GetPlugInType",
                                            "GetRequiredAuthority", "OnRequest"};
    for (const Identity& identity : kIdentities) {
        SCOPED_TRACE(identity.library);
        const CommandResult nm =
            RunCommand("nm -D --defined-only " + ShellQuote(PluginLibrary::PathOf(identity.library)));
        ASSERT_EQ(nm.exitCode, 0) << nm.output;
        std::set<std::string> found;
        std::istringstream lines(nm.output);
        std::string address, kind, symbol;
        // Each nm line is read as three whitespace-separated words (address, type letter, name),
        // and only the name is kept.
        while (lines >> address >> kind >> symbol) {
            found.insert(symbol);
        }
        EXPECT_EQ(found, expected);
    }
}

// With a null table Initialize never runs. Finalize and every other export must then cope with
// having no instance, and Finalize must be repeatable after a real Initialize.
TEST(PluginExports, FinalizeIsSafeBeforeInitializeAndTwice) {
    PluginLibrary plugin("Kestrin", nullptr);
    plugin.finalize();
    EXPECT_STREQ(plugin.getName(), ""); // no instance: an empty answer instead of a crash
    EXPECT_EQ(plugin.getType(), 0);
    FakeRequest request;
    // Without an instance, Run returns 0 and must not begin a response, so nothing reaches the
    // client.
    EXPECT_EQ(plugin.Run(request), 0);
    EXPECT_FALSE(request.response.begun);

    // The temporary table lives only until the end of this statement, so this relies on Initialize
    // copying it, as the next test checks.
    EXPECT_NE(plugin.initialize(&FakeHostTable()), nullptr);
    EXPECT_STREQ(plugin.getName(), "m3u 목록으로 스트리밍");
    plugin.finalize();
    // A second Finalize must be harmless; the destructor calls it once more.
    plugin.finalize();
    EXPECT_STREQ(plugin.getName(), "");
}

// The host table is destroyed right after Initialize. A playlist built afterwards that still holds
// the server address shows the plug-in uses its own copy of the entries it calls.
TEST(PluginExports, InitializeCopiesTheWholeTable) {
    auto table = std::make_unique<HostApi>(FakeHostTable());
    PluginLibrary plugin("Kestrin", table.get());
    table.reset(); // the plug-in must not keep the host's pointer

    TempDir share;
    share.Write("a.mp3", "x");
    FakeRequest request = MakeRequest("music", share.Path(), "music/", "a.mp3\n");
    plugin.Run(request);
    EXPECT_EQ(request.response.body, "#EXTM3U\n#EXTINF:-1,a.mp3\nhttp://192.0.2.7:8080/music/a.mp3\n");
}

TEST(PluginExports, RequestsRunConcurrentlyWithoutSharingState) {
    // The host does not serialize OnRequest: several threads run one plug-in at the same time.
    TempDir share;
    // This writes forty files, one .mp3 and one .avi per index, each 70,000 + i bytes of a single
    // letter (i = 3 gives 70,003 bytes of 'd'). Any buffer shared between threads would then show
    // up as mixed or wrongly sized output.
    for (int i = 0; i < 20; ++i) {
        for (const char* extension : {".mp3", ".avi"}) {
            share.Write("d/한글 " + std::to_string(i) + extension,
                        std::string(70000 + i, static_cast<char>('a' + i)));
        }
    }
    for (const char* library : {"Mevrin", "Vondel", "Kestrin", "Tolvane"}) {
        SCOPED_TRACE(library);
        PluginLibrary plugin(library);
        // A single-threaded run gives the reference body that every concurrent run must match.
        FakeRequest reference = MakeRequest("s", share.Path(), "s/", "d/\n");
        plugin.Run(reference);
        ASSERT_FALSE(reference.response.body.empty());

        // Eight copies of one request, each with its own response, so the threads share only the
        // loaded plug-in.
        std::vector<FakeRequest> requests(8, MakeRequest("s", share.Path(), "s/", "d/\n"));
        std::vector<std::thread> threads;
        for (FakeRequest& request : requests) {
            // Each thread captures its own element by reference; the vector is not resized after
            // this, so the references stay valid until join.
            threads.emplace_back([&plugin, &request] { plugin.Run(request); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const FakeRequest& request : requests) {
            EXPECT_EQ(request.response.body, reference.response.body);
        }
    }
}

// Fixture for the parsing of the selectedFiles field, seen through the M3U plug-in. The URLs it
// lists show which lines were taken and how they were decoded.
class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.mp3", "b c.mp3", "d+e.mp3", "last.mp3"}) {
            share.Write(std::string("docs/") + name, "x");
        }
    }

    // The M3U entries' URLs, in order.
    std::vector<std::string> ListedUrls(FakeRequest& request) {
        plugin.Run(request);
        std::vector<std::string> urls;
        std::istringstream lines(request.response.body);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("http://", 0) == 0) {
                urls.push_back(line.substr(std::string("http://192.0.2.7:8080/").size()));
            }
        }
        return urls;
    }

    TempDir share;
    PluginLibrary plugin{"Kestrin"};
};

// CRLF endings, a blank line and surrounding spaces or tabs are dropped, and %20 and %2B are
// decoded before lookup. The URL re-encodes with lowercase hex, so the file d+e.mp3 comes back as
// d%2be.mp3.
TEST_F(Selection, LinesAreTrimmedDecodedAndEmptyOnesDropped) {
    FakeRequest request =
        MakeRequest("share", share.Path(), "share/docs/", "a.mp3\r\n\r\n  b%20c.mp3 \t\r\nd%2Be.mp3\n");
    EXPECT_EQ(ListedUrls(request),
              (std::vector<std::string>{"share/docs/a.mp3", "share/docs/b%20c.mp3", "share/docs/d%2be.mp3"}));
    // The playlist title shows the decoded name, not the encoded one.
    EXPECT_NE(request.response.body.find("#EXTINF:-1,b c.mp3\n"), std::string::npos);
}

// In a form value a literal plus means a space, so x+y.mp3 selects the file "x y.mp3", whose URL
// then carries %20.
TEST_F(Selection, PlusIsASpaceInAFormValue) {
    share.Write("docs/x y.mp3", "x");
    FakeRequest request = MakeRequest("share", share.Path(), "share/docs/", "x+y.mp3\n");
    EXPECT_EQ(ListedUrls(request), std::vector<std::string>{"share/docs/x%20y.mp3"});
}

TEST_F(Selection, AnUnterminatedLastLineIsNotTaken) {
    // The program's dispatcher checks rights only for terminated lines; the plug-in takes the same ones.
    FakeRequest request = MakeRequest("share", share.Path(), "share/docs/", "a.mp3\nlast.mp3");
    EXPECT_EQ(ListedUrls(request), std::vector<std::string>{"share/docs/a.mp3"});
}

// With the selectedFiles field removed entirely, the plug-in must not ask the host for the request
// path, and writes only the M3U header.
TEST_F(Selection, NoFieldMeansNoEntriesAndNoPathQuery) {
    FakeRequest request = MakeRequest("share", share.Path(), "share/docs/", "");
    request.post.clear();
    EXPECT_TRUE(ListedUrls(request).empty());
    EXPECT_EQ(request.requestPathCalls, 0);
    EXPECT_EQ(request.response.body, "#EXTM3U\n");
}

// With an empty request path each line goes to the host whole. Both lines are asked for, in order,
// and the one the fake host cannot map to a known share is left out.
TEST_F(Selection, EntriesTheHostCannotResolveAreSkipped) {
    FakeRequest request = MakeRequest("share", share.Path(), "", "share/docs/a.mp3\nother/x.mp3\n");
    EXPECT_EQ(ListedUrls(request), std::vector<std::string>{"share/docs/a.mp3"});
    EXPECT_EQ(request.resolvedPaths, (std::vector<std::string>{"share/docs/a.mp3", "other/x.mp3"}));
}

// Each line tries to leave docs/ or is not in plain form: parent steps, percent-encoded dots, a
// step back after a valid name, an absolute path, a redundant ./ or an encoded NUL. Every one must
// be refused before the resolver is called.
TEST_F(Selection, LinesLeavingTheFolderAreRefusedEvenByACarelessHost) {
    // Outside the share, a playable file an escape would reach.
    TempDir outside;
    outside.Write("secret.mp3", "x");
    // Nine parent steps, then the outside folder's absolute path; this reaches the file whenever
    // the share lies at most nine levels deep.
    const std::string escape = "../../../../../../../../.." + outside.Path() + "/secret.mp3";
    const std::string lines[] = {
        escape,
        "%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e" + outside.Path() + "/secret.mp3",
        "a.mp3/../" + escape,
        outside.Path() + "/secret.mp3",
        "./a.mp3",
        "a.mp3%00.txt",
        "../../../etc/passwd",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        FakeRequest request = MakeRequest("share", share.Path(), "share/docs/", line + "\n");
        // naiveResolver makes the fake host join paths without checks of its own, so only the
        // plug-in's refusal keeps the list empty.
        request.naiveResolver = true;
        EXPECT_TRUE(ListedUrls(request).empty());
        EXPECT_TRUE(request.resolvedPaths.empty()); // never even asked the host
    }
}

} // namespace
} // namespace PluginTest
