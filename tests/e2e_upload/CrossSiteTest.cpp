// What a browser is told about each answer, and changes refused when a page of another origin sent them.
#include "UploadSupport.h"
#include "fixtures/support/DumpPage.h"
#include "fixtures/support/FixtureServer.h"
#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace Vuxo::Fixtures {
namespace {

class CrossSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        pub = fixture.MakeShare("pub");
        ASSERT_TRUE(fixture.AddUser("alice", "pw"));
        ASSERT_TRUE(fixture.SetRights("alice", "pub", "LDU"));
    }

    FixtureServer fixture;
    std::string pub;
};

TEST_F(CrossSiteTest, SharedFilesThatCouldRunScriptAreSandboxedAndNothingIsSniffed) {
    const std::string kAlice = BasicAuthorization("alice", "pw");
    // Name, Content-Security-Policy, Content-Disposition: a playlist is saved, never played on the
    // server's origin (where the browser would fetch what it lists as the server's own page).
    const std::tuple<const char*, const char*, const char*> files[] = {
        {"page.html", "sandbox", ""},   {"picture.svg", "sandbox", ""},
        {"data.xml", "sandbox", ""},    {"unknown.zzz", "sandbox", ""},
        {"notes.txt", "", ""},          {"photo.PNG", "", ""},
        {"clip.asf", "", ""},           {"list.M3U8", "", "attachment"},
        {"show.asx", "", "attachment"}, {"radio.pls", "", "attachment"},
    };
    for (const auto& [name, policy, disposition] : files) {
        ASSERT_TRUE(WriteFile(pub + "/" + name, "<script>parent.x=1</script>"));
    }
    ASSERT_TRUE(fixture.Start());
    for (const auto& [name, policy, disposition] : files) {
        HttpResponse r =
            HttpGet(fixture.Port(), std::string("/pub/") + name, kAlice + "Range: bytes=0-3\r\n");
        EXPECT_EQ(r.status, 206) << name;
        EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << name;
        EXPECT_EQ(r.Header("Content-Security-Policy"), policy) << name;
        EXPECT_EQ(r.Header("Content-Disposition"), disposition) << name;
        EXPECT_FALSE(r.HasHeader("X-Frame-Options")) << "another site may show a shared picture: " << name;
    }
    // The program's own answers (pages, refusals, skin files) are never framed by another site.
    for (const char* target : {"/pub/", "/pub/missing", "/.default/common.js?action=SkinFile"}) {
        HttpResponse r = HttpGet(fixture.Port(), target, kAlice);
        EXPECT_EQ(r.Header("X-Content-Type-Options") + "|" + r.Header("Content-Security-Policy") + "|" +
                      r.Header("X-Frame-Options"),
                  "nosniff|frame-ancestors 'self'|SAMEORIGIN")
            << target;
    }
}

TEST_F(CrossSiteTest, AGetChangesOnlyWithEvidenceOfTheServersOwnPageAPostUnlessAnotherOriginSentIt) {
    ASSERT_TRUE(WriteFile(pub + "/planted.html", "<a href='?action=Logout'>x</a>"));
    ASSERT_TRUE(fixture.Start());
    const char* kAnother = "다른 사이트의 페이지가 보낸 요청이라 처리하지 않았습니다.";
    const char* kUnproven = "이 서버의 페이지에 있는 링크나 양식에서 보낸 요청이라는 근거가 없어 처리하지 "
                            "않았습니다. 스크립트라면 Referer 헤더에 이 서버의 폴더 주소를 보내십시오.";
    // The client's Host is "127.0.0.1", so the server's origin is http://127.0.0.1 (port 80 implied).
    // Refusal texts of a GET (new folder, logout) and of a POST (upload); "" where it is served.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", kUnproven, ""},                  // curl, scripts: a POST is served, a GET needs a Referer
        {"Sec-Fetch-Site: none\r\n", "", ""}, // typed, or a bookmark
        {"Referer: http://127.0.0.1/pub/\r\n", "", ""},
        {"Referer: http://127.0.0.1/pub/planted.html\r\n", kUnproven, ""}, // a page stored in the share
        {"Sec-Fetch-Site: same-origin\r\nSec-Fetch-Dest: image\r\n", kUnproven, ""},
        {"Sec-Fetch-Site: cross-site\r\n", kAnother, kAnother},
        {"Origin: null\r\n", kAnother, kAnother},
        {"Origin: http://evil.example\r\nReferer: http://127.0.0.1/pub/\r\n", kAnother, kAnother},
        {"Referer: http://user@evil.example/@127.0.0.1\r\n", kAnother, kAnother},
    };
    int n = 0;
    for (const auto& [headers, getRefusal, postRefusal] : cases) {
        SCOPED_TRACE(headers);
        const std::string name = "n" + std::to_string(n++);
        const std::string sent = BasicAuthorization("alice", "pw") + headers;
        const HttpResponse folder = HttpGet(fixture.Port(), "/pub/?action=MakeDirectory&name=" + name, sent);
        const HttpResponse logout = HttpGet(fixture.Port(), "/pub/?action=Logout", sent);
        const HttpResponse upload =
            Upload(fixture.Port(), "/pub/?action=Upload&key=k", name + ".html", "x", sent);
        EXPECT_EQ(std::filesystem::exists(pub + "/" + name), *getRefusal == '\0');
        EXPECT_EQ(logout.status, *getRefusal == '\0' ? 401 : 403);
        EXPECT_EQ(std::filesystem::exists(pub + "/" + name + ".html"), *postRefusal == '\0');
        for (const HttpResponse* r : {&folder, &logout}) {
            EXPECT_EQ(r->status == 403 ? DumpPage(r->body).Get("content") : "", getRefusal);
        }
        EXPECT_EQ(upload.status == 403 ? DumpPage(upload.body).Get("content") : "", postRefusal);
        // Reading is never refused: a link from another site opens the folder.
        EXPECT_EQ(HttpGet(fixture.Port(), "/pub/", sent).status, 200);
    }
}

} // namespace
} // namespace Vuxo::Fixtures
