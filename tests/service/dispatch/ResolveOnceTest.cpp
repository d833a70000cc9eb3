// A folder page and a download resolve their path among the shares once: the dispatcher resolves it and
// hands the result down, and nothing on the way resolves the path's text again.
#include "core/http/WebServer.h"
#include "fixtures/support/FixtureServer.h"
#include "fixtures/support/ForwardingContext.h"
#include "fixtures/support/TestHttpClient.h"
#include "service/dispatch/QuilloHttpRequestHandler.h"
#include "service/mounts/MountManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace Vuxo {
namespace {

using Fixtures::HttpGet;
using Fixtures::HttpResponse;

// Counts each call of the Resolving hook; mutable so the const hook can count, and atomic because
// the test thread reads it while requests are handled.
class CountingMounts : public MountManager {
public:
    using MountManager::MountManager;
    mutable std::atomic<int> resolutions{0};

protected:
    void Resolving(std::string_view, std::string_view) const override { ++resolutions; }
};

// Forwards everything to the fixture's server context except the mount manager, so the handler
// resolves through the counting one.
class CountingContext : public Fixtures::ForwardingContext {
public:
    CountingContext(ServerContext& server, CountingMounts& mounts)
        : ForwardingContext(server), m_mounts(mounts) {}
    MountManager& GetMountManager() const override { return m_mounts; }

private:
    CountingMounts& m_mounts;
};

TEST(ResolveOnceTest, AFolderPageAndADownloadResolveTheirPathOnce) {
    Fixtures::FixtureServer fixture;
    const std::string pub = fixture.MakeShare("pub");
    Fixtures::WriteFile(pub + "/a.txt", "hello");
    Fixtures::WriteFile(pub + "/sub/b.txt", "0123456789");
    ASSERT_TRUE(fixture.SetRights(".anonymous", "pub", "LD"));
    ASSERT_TRUE(fixture.Start());
    CountingMounts mounts(fixture.Config());
    CountingContext server(fixture.Server(), mounts);
    QuilloHttpRequestHandler handler(server);
    WebServer web;
    web.SetHandler(&handler);
    // Port 0 lets the system pick a free port, which GetPort reports.
    ASSERT_TRUE(web.Start(0));

    const struct {
        const char* target;
        const char* headers;
        int status;
    } requests[] = {{"/pub/", "", 200},
                    {"/pub/sub/", "", 200},
                    {"/pub/a.txt", "", 200},
                    {"/pub/sub/b.txt", "Range: bytes=2-4\r\n", 206}};
    for (const auto& request : requests) {
        // Reset before each request so the count belongs to that request alone.
        mounts.resolutions = 0;
        const HttpResponse r = HttpGet(static_cast<uint16_t>(web.GetPort()), request.target, request.headers);
        EXPECT_EQ(r.status, request.status) << request.target;
        // Exactly one resolution per request, for folder pages, a whole file and a ranged download
        // alike.
        EXPECT_EQ(mounts.resolutions.load(), 1) << request.target;
    }
    // Bytes 2 to 4 of "0123456789" are "234", so the single resolution led to the right file and
    // range.
    EXPECT_EQ(HttpGet(static_cast<uint16_t>(web.GetPort()), "/pub/sub/b.txt", "Range: bytes=2-4\r\n").body,
              "234");
    web.Stop();
}

} // namespace
} // namespace Vuxo
