// One table of hostile names, each row saying what every check that guards a name against leading out of a
// share answers: the dispatcher (the URL path decoded once, then well-formed text and no parent reference),
// the share resolver's rest check, the upload processor's parent check, the plug-ins' selection lines (the
// form field decoded once, then the name check) and the file layer's open below the share. Each caller
// reads the text as it reaches it: a name the dispatcher or the plug-ins decode is decoded there, the others
// get what was decoded before them. "\" separates for the checks of client paths only: the selection names
// and the file layer split at "/" alone, where "\" is a byte of a name (the host's resolver still refuses
// such a selection line when the plug-in asks for it).
#include "core/http/HeaderParsing.h"
#include "core/platform/fs/BeneathOpen.h"
#include "core/platform/fs/FileCalls.h"
#include "core/text/FormLines.h"
#include "fixtures/support/TempDir.h"
#include "plugin/sdk/SelectionLines.h"
#include "service/dispatch/RequestPath.h"
#include "service/mounts/LocalPathCheck.h"
#include "service/upload/UploadNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <vector>

namespace Vuxo {
namespace {

using namespace std::string_literals;

constexpr bool R = true;  // refused
constexpr bool K = false; // kept: a plain name to this caller

struct HostileName {
    std::string text;
    bool request;   // the dispatcher refuses the URL path "/" + text
    bool shareRest; // IsSafeShareRest refuses it below a share
    bool upload;    // the upload processor refuses it as a parent reference
    bool selection; // the plug-ins drop the posted line text + "\n"
    int beneath;    // OpenBeneath below the share: 0 (opens what lies inside), EXDEV or ENOENT
};

const HostileName kNames[] = {
    {"..", R, R, R, R, EXDEV},
    {"../b", R, R, R, R, EXDEV},
    {"a/..", R, R, R, R, 0},
    {"a/../b", R, R, R, R, 0},
    {"a\\..\\b", R, R, R, K, ENOENT},
    {"..\\", R, R, R, K, ENOENT},
    {"/b", K, R, K, R, EXDEV},
    {"%2e%2e/b", R, K, K, R, ENOENT},
    {"%2E%2E%5Cb", R, K, K, K, ENOENT},
    {"%252e%252e", K, K, K, K, ENOENT}, // decoded once, by each caller that decodes
    {"a%00b", R, K, K, R, ENOENT},
    {"b\0/.."s, R, R, R, R, 0}, // the system sees the name up to the NUL: "b", inside
    {"\xC0\xAE\xC0\xAE", R, K, K, K, ENOENT},
    {"%C0%AE%C0%AE/b", R, K, K, K, ENOENT},
    {"...", K, K, K, K, ENOENT},
    {"a/..b", K, K, K, K, ENOENT},
    {"..a/b..", K, K, K, K, ENOENT},
    {"x/..../y", K, K, K, K, ENOENT},
    {"./b", K, K, K, R, 0},
    {"a//b", K, K, K, R, ENOENT},
    {"", K, K, K, R, 0},
};

// A failing row shows its text.
void PrintTo(const HostileName& name, std::ostream* out) {
    *out << testing::PrintToString(name.text);
}

class HostileNamesTest : public testing::TestWithParam<HostileName> {
protected:
    static void SetUpTestSuite() {
        s_folder = new Fixtures::TempDir("corvanta-hostile");
        ASSERT_TRUE(Fixtures::WriteFile(s_folder->Path("share/a/kept"), ""));
        ASSERT_TRUE(Fixtures::WriteFile(s_folder->Path("share/b"), "inside"));
        ASSERT_TRUE(Fixtures::WriteFile(s_folder->Path("b"), "outside"));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static Fixtures::TempDir* s_folder;
};

Fixtures::TempDir* HostileNamesTest::s_folder = nullptr;

bool DispatcherRefuses(const std::string& text) {
    const std::string path = DecodeRequestPath("/" + text);
    return !IsAcceptablePathText(path) || RequestPath(path).HasParentReference();
}

bool PluginDropsLine(const std::string& text) {
    std::vector<std::string> lines;
    SplitFormLines(lines, text + "\n");
    return lines.size() != 1 || !IsSafeSelectionName(lines.front());
}

TEST_P(HostileNamesTest, EveryCallerAnswersAsItsRowSays) {
    const HostileName& name = GetParam();
    EXPECT_EQ(DispatcherRefuses(name.text), name.request);
    EXPECT_EQ(!IsSafeShareRest(name.text), name.shareRest);
    EXPECT_EQ(HasParentReference(name.text), name.upload);
    EXPECT_EQ(PluginDropsLine(name.text), name.selection);

    int error = -1;
    const FileDescriptor file = OpenBeneath(s_folder->Path("share"), name.text, O_RDONLY, 0, &error);
    EXPECT_EQ(error, name.beneath);
    char bytes[16] = {};
    const size_t got = file.IsValid() ? ReadFully(file.Get(), bytes, sizeof bytes) : 0;
    EXPECT_NE(std::string(bytes, got), "outside"); // whatever opens lies inside the share
}

INSTANTIATE_TEST_SUITE_P(Table, HostileNamesTest, testing::ValuesIn(kNames));

} // namespace
} // namespace Vuxo
