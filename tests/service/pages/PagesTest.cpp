// The page sender and page functions over a real loopback connection, rendered through the test skin
// that dumps its variables (tests/fixtures/skin-dump).
#include "core/text/TextEscaping.h"
#include "service/pages/HtmlPageSender.h"
#include "service/pages/PageFunctions.h"
#include "service/pages/PageServer.h"

#include "core/http/HttpTestSupport.h"
#include "core/http/ResponsePolicy.h"
#include "core/i18n/LocalizationStringTable.h"
#include "core/template/TextContent.h"
#include "core/version/ProgramVersion.h"
#include "fixtures/support/PolicyLines.h"
#include "res/BuiltinResources.h"
#include "service/skins/SkinConfig.h"
#include "service/skins/SkinLoaders.h"
#include "service/skins/SkinManager.h"
#include "service/system/BuiltinFileMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace Vuxo {
namespace {

using namespace Testing;

const char kDumpSkin[] = "skin-dump";
const char kDumpType[] = "text/plain; charset=utf-8";

class FixedPortServer : public PageServer {
public:
    uint16_t GetPort() const override { return 4321; }
    const SkinManager& GetSkins() const override { return SkinManager::GetInstance(); }
};

struct Answer {
    std::string head;                          // status line and headers, each line ended by CR LF
    std::map<std::string, std::string> values; // "name=[value]" lines of the dump skin
    std::string body;
};

Answer Split(const std::string& text) {
    Answer answer;
    const size_t end = text.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << text;
    if (end == std::string::npos) {
        return answer;
    }
    answer.head = text.substr(0, end + 2);
    answer.body = text.substr(end + 4);
    // Every page carries its length and the program's browser policy; the heads compared below leave
    // them out.
    const std::string lengthLine = "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    for (const std::string_view line :
         {std::string_view(lengthLine), PolicyHeaderLines(ContentPolicy::kProgram)}) {
        const size_t at = answer.head.find(line);
        EXPECT_NE(at, std::string::npos) << answer.head;
        if (at != std::string::npos) {
            answer.head.erase(at, line.size());
        }
    }
    std::istringstream lines(answer.body);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find("=[");
        if (equals != std::string::npos && line.back() == ']') {
            answer.values[line.substr(0, equals)] = line.substr(equals + 2, line.size() - equals - 3);
        }
    }
    return answer;
}

// The program's skin manager holds the dump skin, which is also the default skin.
class Pages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::istringstream settings("skin=dump.html\nmimeType=text/plain; charset=utf-8\n");
        SkinConfig config;
        ASSERT_TRUE(config.Load(settings));
        const std::string folder = std::string(CORVANTA_SOURCE_DIR) + "/tests/fixtures/skin-dump/";
        ASSERT_TRUE(LoadSkinFromDirectory(config, folder, kDumpSkin));
        ASSERT_TRUE(LoadSkinFromDirectory(config, folder, "a&b"));
        SkinManager::GetInstance().SetDefaultSkin(kDumpSkin);
    }

    Pages() : handler([this](HttpRequest& request) { page(request); }), server(handler) {}

    Answer Get(const std::string& target, const std::string& extraHeaders = "") {
        // The client closes, so the page ends with the connection.
        return Split(Exchange(server.Port(), "GET " + target + " HTTP/1.1\r\n" + extraHeaders +
                                                 "Connection: close\r\n\r\n"));
    }

    FixedPortServer pageServer;
    std::function<void(HttpRequest&)> page;
    FunctionHandler handler;
    RunningServer server;
};

TEST_F(Pages, AMessagePageCarriesEveryCommonVariableWithRequestValuesEscaped) {
    page = [this](HttpRequest& request) {
        SendMessagePage(request, pageServer, "Title", "<p>written by the program</p>", false);
    };
    // User name <b>&'" with the password pw.
    const Answer answer = Get("/dir%20one/%3Cscript%3Ealert(1)%3C/script%3E.txt?skin=skin-dump",
                              "Authorization: Basic PGI+JiciOnB3\r\n");
    EXPECT_EQ(answer.head,
              std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + kDumpType + "\r\nConnection:close\r\n");
    const std::map<std::string, std::string> expected = {
        {"title", "Title"},
        {"content", "<p>written by the program</p>"},
        {"content_hide_back_button", "$content_hide_back_button"}, // not set at all
        {"address", "$address"},
        {"skin", "skin-dump"},
        {"version", kProgramVersion},
        {"revision", std::to_string(kProgramRevision)},
        {"server_addr", "127.0.0.1"},
        {"server_port", "4321"},
        {"server_path", "dir one/&lt;script&gt;alert(1)&lt;/script&gt;.txt"},
        {"server_path_encoded", "dir%20one/%3cscript%3ealert%281%29%3c/script%3e.txt"},
        {"current_login_id", "&lt;b&gt;&amp;&#39;&quot;"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(answer.values.count(name) ? answer.values.at(name) : "<missing>", value) << name;
    }
}

TEST_F(Pages, TheSkinParameterChoosesTheTemplateAndItsType) {
    page = [this](HttpRequest& request) { SendMessagePage(request, pageServer, "t", "c", true); };
    struct Case {
        const char* query;
        const char* skinValue; // null: the fallback text is rendered
        const char* type;
    };
    const Case cases[] = {
        {"", kDumpSkin, kDumpType}, // no parameter: the default skin by name
        {"?skin=", "", kDumpType},  // an empty parameter: the default skin, and $skin is ""
        {"?skin=skin-dump&x=1", kDumpSkin, kDumpType},
        {"?skin=a%26b", "a&amp;b", kDumpType},
        {"?skin=nope", nullptr, "text/html"},
        {"?skin=SKIN-DUMP", nullptr, "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Answer answer = Get(std::string("/folder/") + c.query);
        EXPECT_NE(answer.head.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos)
            << answer.head;
        if (c.skinValue) {
            EXPECT_EQ(answer.values.at("skin"), c.skinValue);
            EXPECT_EQ(answer.values.at("content_hide_back_button"), "1");
            EXPECT_EQ(answer.values.at("current_login_id"), "") << "no Authorization header";
        } else {
            EXPECT_EQ(answer.body, SkinManager::kFallbackText);
        }
    }
}

TEST_F(Pages, AStatusPageHasTheRealStatusAndACodeTitle) {
    page = [this](HttpRequest& request) {
        SendStatusPage(request, pageServer, 404, "Not Found", "no such file: &lt;x&gt;");
    };
    const Answer answer = Get("/missing");
    EXPECT_EQ(answer.head, std::string("HTTP/1.1 404 Not Found\r\nContent-Type: ") + kDumpType +
                               "\r\nConnection:close\r\n");
    EXPECT_EQ(answer.values.at("title"), "404 Not Found");
    EXPECT_EQ(answer.values.at("content"), "no such file: &lt;x&gt;");
}

TEST_F(Pages, ASkinPageOverItsRenderBudgetIsLoggedAndAnswered500) {
    // Eight loops nested over ten rows: 10^8 passes, far over the budget, and no output at all.
    std::string bomb;
    for (int i = 0; i < 8; ++i) {
        bomb = "#foreach($r)" + bomb + "#end";
    }
    ASSERT_TRUE(SkinManager::GetInstance().AddSkin("bomb", "", bomb.data(), bomb.size()));
    page = [this](HttpRequest& request) {
        TextContent content;
        for (int i = 0; i < 10; ++i) {
            content.AddRow("$r", {{"$v", "1"}});
        }
        HtmlPageSender sender(pageServer, request, 401, "Unauthorized");
        sender.AddHeader("WWW-Authenticate", "Basic realm=\"/\"");
        sender.Send(content);
    };
    Fixtures::TraceLog traces;
    const Answer answer = Get("/folder/?skin=bomb");
    EXPECT_EQ(answer.head,
              "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nConnection:close\r\n");
    EXPECT_NE(answer.body.find("<h1>500 Internal Server Error</h1>"), std::string::npos) << answer.body;
    EXPECT_TRUE(traces.Has(LOG_ERROR, "스킨 페이지가 작업 한도를 넘어 중단됨: bomb: folder/"))
        << traces.Dump();
}

TEST_F(Pages, APageLongerThanWhatIsGatheredGoesOutAsItRenders) {
    page = [this](HttpRequest& request) {
        TextContent content;
        for (int i = 0; i < 3000; ++i) {
            content.AddRow("$files", {{"$name", std::to_string(i) + std::string(500, 'n')}});
        }
        HtmlPageSender(pageServer, request, 200, "OK").Send(content);
    };
    // In chunks to an HTTP/1.1 client, so that a page cut off shows; to the end of the stream for 1.0.
    for (const std::string version : {"HTTP/1.1", "HTTP/1.0"}) {
        const std::string answer =
            Exchange(server.Port(), "GET /big/ " + version + "\r\nConnection: close\r\n\r\n");
        const size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        const std::string head = answer.substr(0, end + 2);
        std::string body = answer.substr(end + 4);
        EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        if (version == "HTTP/1.1") {
            EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos) << head;
            size_t at = 0;
            bool whole = false;
            body = DecodeChunks(body, at, whole);
            EXPECT_TRUE(whole);
        } else {
            EXPECT_EQ(head + "\r\n", Fixtures::WithPolicyLines("HTTP/1.1 200 OK\r\nContent-Type: text/plain; "
                                                               "charset=utf-8\r\nConnection:close\r\n\r\n"));
        }
        EXPECT_GT(body.size(), HtmlPageSender::kGatheredPageLimit);
        EXPECT_NE(body.find("file=[0nnn"), std::string::npos);
        EXPECT_NE(body.find("file=[2999nnn"), std::string::npos);
        EXPECT_TRUE(body.ends_with("|$is_folder]\n\n")) << "the page's end";
    }
}

TEST_F(Pages, ARedirectSendsOnlyTheEncodedLocation) {
    page = [](HttpRequest& request) { SendRedirect(request, "/a b/c-d/\xed\x95\x9c/?q"); };
    EXPECT_EQ(Exchange(server.Port(), "GET /x HTTP/1.1\r\n\r\n"),
              Fixtures::WithPolicyLines("HTTP/1.1 301 Moved Permanently\r\nLocation: "
                                        "/a%20b/c%2dd/%ed%95%9c/%3fq\r\nConnection:close\r\n\r\n"));
    page = [](HttpRequest& request) { SendRedirect(request, "/evil\r\nSet-Cookie: x=1"); };
    EXPECT_EQ(Exchange(server.Port(), "GET /x HTTP/1.1\r\n\r\n"),
              Fixtures::WithPolicyLines("HTTP/1.1 301 Moved Permanently\r\nLocation: "
                                        "/evil%0d%0aSet%2dCookie%3a%20x%3d1\r\nConnection:close\r\n\r\n"));
}

TEST_F(Pages, LoginAndLogoutPagesChallengeForTheRootRealm) {
    struct Case {
        std::function<void(HttpRequest&, const PageServer&)> send;
        const char* title;
        const char* content;
    };
    const Case cases[] = {
        {SendUnauthorizedPage, "401 Unauthorized", "로그인하지 못했습니다."},
        {SendLogoutPage, "Logout", "로그아웃했습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        page = [&](HttpRequest& request) { c.send(request, pageServer); };
        // alice:wrong — a refused (or dropped) login must not show as the logged-in user.
        const Answer answer = Get("/secret/", "Authorization: Basic YWxpY2U6d3Jvbmc=\r\n");
        EXPECT_EQ(answer.values.at("current_login_id"), "");
        // The challenge comes between the status line and the skin's type.
        EXPECT_EQ(answer.head,
                  std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/\"\r\n"
                              "Content-Type: ") +
                      kDumpType + "\r\nConnection:close\r\n");
        EXPECT_EQ(answer.values.at("title"), c.title);
        EXPECT_EQ(answer.values.at("content"), c.content);
    }
}

TEST_F(Pages, PageTextsAreTranslatedWhenTheyAreSent) {
    std::istringstream body("\"로그인하지 못했습니다.\" = \"Login failed.\"\n");
    ASSERT_TRUE(LocalizationStringTable::GetInstance().Load(body));
    page = [this](HttpRequest& request) { SendUnauthorizedPage(request, pageServer); };
    const Answer translated = Get("/");
    std::istringstream empty("");
    LocalizationStringTable::GetInstance().Load(empty);
    EXPECT_EQ(translated.values.at("content"), "Login failed.");
    EXPECT_EQ(Get("/").values.at("content"), "로그인하지 못했습니다.");
}

TEST_F(Pages, AnAddressPageSetsOnlyWhatItIsGiven) {
    page = [this](HttpRequest& request) { SendAddressPage(request, pageServer, "", "/share/", "text"); };
    Answer answer = Get("/");
    EXPECT_EQ(answer.values.at("title"), "$title");
    EXPECT_EQ(answer.values.at("address"), "/share/");
    EXPECT_EQ(answer.values.at("content"), "text");
    page = [this](HttpRequest& request) { SendAddressPage(request, pageServer, "T", "", ""); };
    answer = Get("/");
    EXPECT_EQ(answer.values.at("title"), "T");
    EXPECT_EQ(answer.values.at("address"), "$address");
    EXPECT_EQ(answer.values.at("content"), "");
    EXPECT_NE(answer.head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
}

TEST_F(Pages, TheCommonVariablesCannotBeOverriddenByTheCaller) {
    page = [this](HttpRequest& request) {
        TextContent content;
        content.SetValue("$version", "9.9");
        content.SetValue("$skin", "<evil>");
        content.SetValue("$current_login_id", "admin");
        content.SetValue("$server_path", "<x>");
        content.AddRow("$files", {{"$name", "a&b"}, {"$link", "a%26b"}});
        HtmlPageSender sender(pageServer, request, 200, "OK");
        sender.AddHeader("X-Extra", "1");
        sender.Send(content);
    };
    const Answer answer = Get("/real");
    EXPECT_EQ(answer.values.at("version"), kProgramVersion);
    EXPECT_EQ(answer.values.at("skin"), kDumpSkin);
    EXPECT_EQ(answer.values.at("current_login_id"), "");
    EXPECT_EQ(answer.values.at("server_path"), "real");
    EXPECT_EQ(answer.values.at("file"), "a&b|a%26b|$date|$size|$is_folder") << "the caller's rows as given";
    EXPECT_EQ(answer.head, std::string("HTTP/1.1 200 OK\r\nX-Extra: 1\r\nContent-Type: ") + kDumpType +
                               "\r\nConnection:close\r\n");
}

// The built-in skin renders request values as text, never as markup.
TEST_F(Pages, TheBuiltInSkinShowsAHostileUserNameAsText) {
    RegisterBuiltinResources();
    SkinManager builtin;
    BuiltinFileMap files;
    ASSERT_TRUE(LoadBuiltinSkin(builtin, files));
    page = [&](HttpRequest& request) {
        TextContent content;
        content.SetValue("$title", "T");
        content.SetValue("$content", "C");
        HtmlPageSender(pageServer, request, 200, "OK", builtin).Send(content);
    };
    // The user name <img src=x onerror=alert(1)> with the password pw.
    const Answer answer =
        Get("/?skin=", "Authorization: Basic PGltZyBzcmM9eCBvbmVycm9yPWFsZXJ0KDEpPjpwdw==\r\n");
    EXPECT_NE(answer.head.find("Content-Type: text/html\r\n"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.body.find("<img src=x"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos) << answer.body;
}

TEST(HtmlEscape, EscapesTheFiveMarkupCharactersOnly) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
        {"&amp;", "&amp;amp;"},
        {"한글 /path%20", "한글 /path%20"},
        {"$x #if", "$x #if"},
        // Eight bytes are looked at together: specials past a plain word, in the last bytes, and bytes
        // above 0x7F whose low bits are those of a special one.
        {"a plain name<", "a plain name&lt;"},
        {"abcdefgh'ijklmnop&q", "abcdefgh&#39;ijklmnop&amp;q"},
        {"\xA6\xBC\xBE\xA2\xA7 high >", "\xA6\xBC\xBE\xA2\xA7 high &gt;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeMarkup(c.text), c.escaped) << c.text;
    }
    EXPECT_EQ(EscapeMarkup(std::string("a\0<", 3)), std::string("a\0&lt;", 6));
}

TEST(PageToString, WritesPlainDecimal) {
    EXPECT_EQ(ToString(-42), "-42");
    EXPECT_EQ(ToString(0), "0");
    EXPECT_EQ(ToString(static_cast<uint16_t>(65535)), "65535");
    EXPECT_EQ(ToString(1234567), "1234567");
    EXPECT_EQ(ToString("text"), "text");
    EXPECT_EQ(ToString(static_cast<const char*>(nullptr)), "");
}

} // namespace
} // namespace Vuxo
