// An upload's log lines speak the window's language: they go through the language table as every other
// request's lines do.
#include "UploadSupport.h"
#include "fixtures/support/FixtureServer.h"

#include "core/i18n/LocalizationStringTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace Vuxo::Fixtures {
namespace {

TEST(UploadLogTextTest, TheUploadLinesAreTranslated) {
    std::istringstream english("\"ReceiveFile 요청\" = \"ReceiveFile request\"\n"
                               "\"ReceiveFile 시작: %s\" = \"ReceiveFile started: %s\"\n"
                               "\"ReceiveFile 종료: %s - %s\" = \"ReceiveFile ended: %s - %s\"\n");
    LocalizationStringTable& table = LocalizationStringTable::GetInstance();
    ASSERT_TRUE(table.Load(english));
    std::string log;
    {
        FixtureServer fixture;
        ASSERT_FALSE(fixture.MakeShare("pub").empty());
        ASSERT_TRUE(fixture.SetRights(".anonymous", "pub", "LDU"));
        ASSERT_TRUE(fixture.Start());
        EXPECT_EQ(Upload(fixture.Port(), "/pub/?key=log-text", "a.txt", "a").body, "OK");
        fixture.Stop();
        for (const auto& entry : std::filesystem::directory_iterator(fixture.ProgramFolder() + "/Log")) {
            log += ReadFile(entry.path().string());
        }
    }
    std::istringstream none;
    table.Load(none); // back to the built-in texts for the other tests
    EXPECT_NE(log.find("] ReceiveFile request: pub/\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] ReceiveFile started: a.txt: pub/\r\n"), std::string::npos);
    EXPECT_NE(log.find("] ReceiveFile ended: OK - a.txt: pub/\r\n"), std::string::npos);
    EXPECT_EQ(log.find("ReceiveFile 요청"), std::string::npos);
}

} // namespace
} // namespace Vuxo::Fixtures
