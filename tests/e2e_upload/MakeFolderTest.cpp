// New folders end to end: the redirect back to the folder, every refusal's message page, and names that
// could reach outside the folder.
#include "UploadSupport.h"
#include "fixtures/support/DumpPage.h"
#include "fixtures/support/FixtureServer.h"
#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Vuxo::Fixtures {
namespace {

namespace fs = std::filesystem;

class MakeFolderTest : public ::testing::Test {
protected:
    // Anonymous users get L, D and U on pub, so every test here can make folders unless it changes
    // the rights.
    void SetUp() override {
        pub = fixture.MakeShare("pub");
        ASSERT_FALSE(pub.empty());
        ASSERT_TRUE(fixture.SetRights(".anonymous", "pub", "LDU"));
    }

    // As the new-folder form of a folder page sends it.
    HttpResponse Get(const std::string& target) {
        // Every request here carries FromOwnPage's evidence. Without it, a changing GET is refused
        // as unproven, as CrossSiteTest shows.
        return HttpGet(fixture.Port(), target, FromOwnPage("/pub/"));
    }

    // The message page's content when the request was refused; "" for any other answer.
    std::string Refusal(const std::string& target) {
        HttpResponse r = Get(target);
        DumpPage page(r.body);
        // These EXPECTs fail for any answer other than a refusal page, so a non-refusal shows up
        // as a failure here and not just as an empty string.
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(page.Get("title"), "폴더 만들기 실패") << target;
        return page.Get("content");
    }

    FixtureServer fixture;
    std::string pub;
};

TEST_F(MakeFolderTest, ANewFolderAndTheWayBackToTheFolder) {
    ASSERT_TRUE(fixture.Start());
    // The name decodes to a space, "New folder" and a tab. Trimming keeps only "New folder". The
    // Location "." sends the browser back to the folder it came from.
    HttpResponse r = Get("/pub/?action=MakeDirectory&name=%20New%20folder%09");
    EXPECT_EQ(r.status, 301);
    EXPECT_EQ(r.Header("Location"), ".");
    EXPECT_TRUE(fs::is_directory(pub + "/New folder")); // surrounding blanks trimmed

    // The page the browser comes back to lists it.
    DumpPage page(Get("/pub/").body);
    ASSERT_EQ(page.Rows("files").size(), 1u);
    EXPECT_EQ(page.Rows("files")[0].fields[0], "New folder");

    // A percent-encoded multibyte name is created with its decoded bytes unchanged, inside the new
    // folder.
    EXPECT_EQ(Get("/pub/New%20folder/?action=MakeDirectory&name=%ED%95%9C%EA%B8%80").status, 301);
    EXPECT_TRUE(fs::is_directory(pub + "/New folder/\xED\x95\x9C\xEA\xB8\x80"));
}

TEST_F(MakeFolderTest, AFolderPathWithoutItsSlashGetsTheFolderInside) {
    fs::create_directory(pub + "/sub");
    ASSERT_TRUE(fixture.Start());
    // The target has no trailing slash, yet the folder is made inside sub. The absolute Location
    // adds the slash, and the name is not appended to "sub".
    HttpResponse r = Get("/pub/sub?action=MakeDirectory&name=inner");
    EXPECT_EQ(r.status, 301);
    EXPECT_EQ(r.Header("Location"), "/pub/sub/");
    EXPECT_TRUE(fs::is_directory(pub + "/sub/inner"));
    EXPECT_FALSE(fs::exists(pub + "/subinner"));
}

TEST_F(MakeFolderTest, RefusalsSayWhy) {
    fs::create_directory(pub + "/exists");
    ASSERT_TRUE(WriteFile(pub + "/a.txt", "file"));
    ASSERT_TRUE(fixture.Start());
    // A missing, empty or blank-only name all give the same message, since blanks and line breaks
    // are trimmed to nothing. Creation fails for an existing folder or file name and for a parent
    // that does not exist. A file as the target gets the message for a folder where uploads are
    // forbidden.
    const struct {
        const char* target;
        const char* content;
    } cases[] = {
        {"/pub/?action=MakeDirectory", "폴더 이름이 입력되지 않았습니다."},
        {"/pub/?action=MakeDirectory&name=", "폴더 이름이 입력되지 않았습니다."},
        {"/pub/?action=MakeDirectory&name=%20%09%0d%0a", "폴더 이름이 입력되지 않았습니다."},
        {"/pub/?action=MakeDirectory&name=exists", "폴더를 만들지 못했습니다."},
        {"/pub/?action=MakeDirectory&name=a.txt", "폴더를 만들지 못했습니다."},
        {"/pub/a.txt?action=MakeDirectory&name=x", "업로드가 금지된 폴더입니다."},
        {"/pub/missing/?action=MakeDirectory&name=x", "폴더를 만들지 못했습니다."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(c.target), c.content) << c.target;
    }
    // No refused case left anything behind: pub still holds only what the test made.
    EXPECT_EQ(FolderNames(pub), (std::vector<std::string>{"a.txt", "exists"}));
}

TEST_F(MakeFolderTest, NamesThatAreNotOneFolderNameAreRefused) {
    ASSERT_TRUE(fixture.Start());
    // Each name is either a path step, a separator, a NUL, a control character or a character that
    // reorders or hides text. Every one of them gets the same message.
    const char* names[] = {".", "..", "%20..%20", "a%2fb", "..%2f..%2fescaped", "a%5cb", "%2fabsolute",
                           "a%00b",
                           // Control characters, which could forge a line of the day log.
                           "x%0A%5B12%2F09%2000%3A00%3A00%5D%20FORGED", "a%0db", "a%09b", "a%1bb", "a%7fb",
                           // Bidirectional and C1 controls, which make a name read otherwise than it is.
                           "evil%E2%80%AEtxt.exe", "a%E2%80%AAb", "a%E2%81%A9b", "a%C2%85b", "a%C2%9Fb"};
    for (const char* name : names) {
        EXPECT_EQ(Refusal(std::string("/pub/?action=MakeDirectory&name=") + name),
                  "폴더 이름으로 쓸 수 없는 이름입니다.")
            << name;
    }
    EXPECT_TRUE(FolderNames(pub).empty());
    // The shares folder still holds only pub, so no name like "..%2f..%2fescaped" reached a folder
    // above pub.
    EXPECT_TRUE(FolderNames(fixture.Root() + "/shares") == std::vector<std::string>{"pub"});
    EXPECT_FALSE(fs::exists(fixture.Root() + "/escaped"));
    EXPECT_FALSE(fs::exists("/absolute"));
}

TEST_F(MakeFolderTest, AFileShareAndAMissingRightAreRefused) {
    const std::string single = fixture.Root() + "/single.txt";
    ASSERT_TRUE(WriteFile(single, "x"));
    ASSERT_TRUE(fixture.Share(single, "single"));
    ASSERT_TRUE(fixture.SetRights(".anonymous", "single", "LDU"));
    fixture.AddUser("bob", "builder");
    // This replaces SetUp's rights on pub, so anonymous users lose U there and only bob keeps it.
    ASSERT_TRUE(fixture.SetRights(".anonymous", "pub", "LD"));
    ASSERT_TRUE(fixture.SetRights("bob", "pub", "LDU"));
    ASSERT_TRUE(fixture.Start());

    // Without the U right: the login challenge, and nothing made.
    HttpResponse r = Get("/pub/?action=MakeDirectory&name=x");
    // A missing U right gets the login challenge instead of a message page, so a browser can ask
    // for a user with the right.
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"/\"");
    // On the single-file share, a request gets the same challenge even though anonymous users hold
    // U there.
    EXPECT_EQ(Get("/single?action=MakeDirectory&name=x").status, 401);
    EXPECT_FALSE(fs::exists(pub + "/x"));

    r = HttpGet(fixture.Port(), "/pub/?action=MakeDirectory&name=x",
                BasicAuthorization("bob", "builder") + FromOwnPage("/pub/"));
    // With U through bob's credentials and the page evidence, the folder is made and the answer
    // redirects back to the folder.
    EXPECT_EQ(r.status, 301);
    EXPECT_TRUE(fs::is_directory(pub + "/x"));
}

} // namespace
} // namespace Vuxo::Fixtures
