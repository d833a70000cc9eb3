/*
 * Tests JudgeChangeSource, which sorts a request into own page, another site or unproven from its
 * headers, its path and a test for stored share files. Each case writes its headers in a compact
 * form, and Check turns them into a field map with a default Host. Check then asks the same
 * question once as a GET and once as a POST. The three tables cover the browser's Sec-Fetch
 * headers, Origin and Referer on their own, and a Host without a port.
 */
#include "service/dispatch/RequestOrigin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace Vuxo {
namespace {

// Short names that keep the case tables readable.
constexpr ChangeSource kOwn = ChangeSource::kOwnPage;
constexpr ChangeSource kOther = ChangeSource::kAnotherSite;
constexpr ChangeSource kNone = ChangeSource::kUnproven;

struct Case {
    // Only ": " splits a name from its value, so the colons in URLs and IPv6 hosts stay in the
    // value.
    const char* headers; // "NAME: value" lines joined by "|"; Host is "files.test:8080" unless given
    const char* path;    // the request's own path
    ChangeSource get;
    ChangeSource post;
};

// Only "pub/planted.html" is a file of a share.
template <size_t N> void Check(const Case (&cases)[N]) {
    // The only stored share file; a page served from it must not prove its own site.
    const SharedFileTest isSharedFile = [](const std::string& path) { return path == "pub/planted.html"; };
    for (const Case& c : cases) {
        // Host is set first, and insert_or_assign lets a case's own HOST line replace it.
        HttpFieldMap headers{{"HOST", "files.test:8080"}};
        std::string_view rest = c.headers;
        while (!rest.empty()) {
            const std::string_view line = rest.substr(0, rest.find('|'));
            const size_t colon = line.find(": ");
            headers.insert_or_assign(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
            // The last line has no "|" after it; min keeps the removal within what remains.
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        }
        // The boolean picks the method: false for GET, true for POST.
        EXPECT_EQ(JudgeChangeSource(headers, false, c.path, isSharedFile), c.get) << "GET " << c.headers;
        EXPECT_EQ(JudgeChangeSource(headers, true, c.path, isSharedFile), c.post) << "POST " << c.headers;
    }
}

// Sec-Fetch-Site decides whenever it says same-origin, none or another site. Yet a same-origin
// request for an image or track, or one referred by the stored file, is only unproven for a GET. A
// POST with those same headers still counts as own page.
TEST(RequestOriginTest, TheBrowsersOwnWordDecidesUnlessThePageIsAPartOrAStoredFile) {
    const Case cases[] = {
        {"SEC-FETCH-SITE: same-origin", "pub/", kOwn, kOwn},
        {"SEC-FETCH-SITE: None", "pub/", kOwn, kOwn}, // typed, or a bookmark
        {"SEC-FETCH-SITE: same-origin|ORIGIN: null", "pub/", kOwn, kOwn},
        {"SEC-FETCH-SITE: cross-site|ORIGIN: http://files.test:8080", "pub/", kOther, kOther},
        {"SEC-FETCH-SITE: same-site", "pub/", kOther, kOther}, // another port or sub-domain
        {"SEC-FETCH-SITE: same-origin|SEC-FETCH-DEST: empty", "pub/", kOwn, kOwn}, // a skin's fetch
        {"SEC-FETCH-SITE: same-origin|SEC-FETCH-DEST: image", "pub/", kNone, kOwn},
        {"SEC-FETCH-SITE: same-origin|SEC-FETCH-DEST: track", "pub/", kNone, kOwn},
        {"SEC-FETCH-DEST: script|REFERER: http://files.test:8080/pub/", "pub/", kNone, kOwn},
        {"SEC-FETCH-SITE: same-origin|REFERER: http://files.test:8080/pub/planted.html", "pub/", kNone, kOwn},
        {"SEC-FETCH-SITE: whatever|REFERER: http://files.test:8080/pub/", "pub/", kOwn, kOwn},
    };
    Check(cases);
}

// Without Sec-Fetch-Site a GET needs its own Origin, or a Referer of a folder page or of the
// requested path itself. A bare-origin Referer counts only when the request is for the root. A
// POST is refused only when another origin shows, as with "ORIGIN: null", a foreign host,
// user-info tricks or another scheme.
TEST(RequestOriginTest, WithoutItAGetNeedsAnOriginOrAReferersFolderPageAndAPostOnlyNoOtherOrigin) {
    const Case cases[] = {
        {"", "pub/", kNone, kOwn}, // curl, a script; or a page that sends no Referer
        {"ORIGIN: http://files.test:8080", "pub/", kOwn, kOwn},
        {"ORIGIN: null", "pub/", kOther, kOther},
        {"ORIGIN: http://evil.test:8080|REFERER: http://files.test:8080/pub/", "pub/", kOther, kOther},
        {"REFERER: http://files.test:8080/pub/", "pub/", kOwn, kOwn},
        {"REFERER: http://files.test:8080/pub/sub/?skin=x#top", "", kOwn, kOwn}, // a skin's link to the root
        {"REFERER: http://files.test:8080/pub/missing.txt", "pub/missing.txt", kOwn, kOwn},
        {"REFERER: http://files.test:8080/", "", kOwn, kOwn},
        {"REFERER: http://files.test:8080/", "pub/", kNone, kOwn}, // a page may cut it to the origin
        {"REFERER: http://files.test:8080/pub/planted.html", "pub/", kNone, kOwn},
        {"REFERER: http://files.test:8080/pub/pl%61nted.html?x=1", "pub/planted.html", kNone, kOwn},
        {"REFERER: http://files.test:8080/.default/upload_frame.html", "pub/", kNone, kOwn},
        {"REFERER: http://evil.test:8080/pub/", "pub/", kOther, kOther},
        {"REFERER: http://user@evil.test/@files.test:8080/pub/", "pub/", kOther, kOther},
        {"REFERER: ftp://files.test:8080/pub/", "pub/", kOther, kOther},
    };
    Check(cases);
}

// With no port in Host, the Origin's port must be its scheme's default: https without a port or
// with 443 matches, while http on 443 or https on 8443 does not. The bracketed IPv6 host follows
// the same rule.
TEST(RequestOriginTest, AHostWithoutAPortMatchesTheSchemesDefaultPort) {
    const Case cases[] = {
        {"HOST: files.example|ORIGIN: https://files.example", "pub/", kOwn, kOwn}, // a TLS proxy keeps Host
        {"HOST: files.example|ORIGIN: https://files.example:443", "pub/", kOwn, kOwn},
        {"HOST: files.example|ORIGIN: http://files.example:443", "pub/", kOther, kOther},
        {"HOST: files.example|ORIGIN: https://files.example:8443", "pub/", kOther, kOther},
        {"HOST: files.example|REFERER: https://files.example/pub/", "pub/", kOwn, kOwn},
        {"HOST: [::1]:8080|ORIGIN: http://[::1]:8080", "pub/", kOwn, kOwn},
        {"HOST: [::1]|ORIGIN: http://[::1]:8080", "pub/", kOther, kOther},
    };
    Check(cases);
}

} // namespace
} // namespace Vuxo
