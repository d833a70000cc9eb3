// The crash reporter in forked children that fail on purpose: each installs it over a temporary folder,
// fails, and must die of the failure's own signal, leaving the report (and the notice's call) behind.
#include "core/platform/crash/CrashReporter.h"

#include "core/text/Utf8.h"
#include "core/thread/AThread.h"
#include "core/version/ProgramVersion.h"
#include "fixtures/support/Sanitizers.h"
#include "fixtures/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vuxo {
namespace {

namespace fs = std::filesystem;

// Each child passes this title to Install. Every report must open with it right under the rule
// line, so the title carries the program revision.
const std::string kTitle = "Quillo Corvanta  (Revision " + std::to_string(kProgramRevision) + ")";

// Resolves the running test binary through the /proc link. The reports must name this full path,
// and its file name as the failing module.
std::string SelfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs `fail` in a forked child whose working folder is `folder`, with the reporter installed over
// "Error"; the child's wait status.
int FailInChild(const std::string& folder, const std::function<void()>& fail,
                const CrashReporter::Helpers& helpers) {
    // Forking keeps the failure away from the test runner: the child installs the reporter and
    // dies, while the parent only collects the wait status.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0}; // the kernel's own core file is not what is tested here
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A child that exits with 90 could not change folder or install the reporter; one that
        // exits with 91 survived its failure. Both show up as a normal exit, which the callers'
        // WIFSIGNALED checks reject.
        if (::chdir(folder.c_str()) != 0 || !CrashReporter::Install(kTitle, "Error", "ROZ", helpers)) {
            ::_exit(90);
        }
        fail();
        ::_exit(91);
    }
    // Blocks until the child is gone. The caller decodes the status with WIFSIGNALED/WTERMSIG, or
    // with WIFEXITED when the child ends itself on purpose.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// The reports of `folder`/Error in name order.
std::vector<fs::path> Reports(const std::string& folder, const std::string& extension = ".log") {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error_code overload, a missing or unreadable Error folder gives an empty list
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder + "/Error", error)) {
        if (entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    // Sorting puts a base name before the same name with a suffix: "…_######.log" sorts before
    // "…_######_2.log" because '.' is lower than '_'.
    std::sort(found.begin(), found.end());
    return found;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A report's text in UTF-8, after checking that it is UTF-16LE with its byte-order mark.
std::string ReportText(const fs::path& path) {
    const std::string bytes = ReadBytes(path);
    EXPECT_GE(bytes.size(), 2u);
    // The first two bytes must be FF FE, the UTF-16LE byte-order mark; the loop below starts after
    // them.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string wide;
    // Joins each low byte and high byte into one UTF-16 unit. A trailing odd byte is dropped
    // because the loop needs i + 1 in range.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    return WideToUtf8(wide);
}

// A notice program that writes the argument it got into notice.txt beside itself.
std::string MakeNotice(const std::string& folder) {
    std::string script = folder + "/notice.sh";
    // printf writes the first argument with no newline, so NoticeArgument returns exactly the
    // argument the reporter passed.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << folder << "/notice.txt'\n";
    ::chmod(script.c_str(), 0700);
    return script;
}

// What the notice was called with; waits for the orphaned notice to finish (a guard against a hang only).
std::string NoticeArgument(const std::string& folder) {
    const std::string path = folder + "/notice.txt";
    // Polls up to 3000 times at 10 ms, about 30 seconds. The notice outlives the dead child, so
    // the parent cannot wait on it directly; a file that never appears yields an empty string.
    for (int i = 0; i < 3000 && ReadBytes(path).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadBytes(path);
}

// True when `text` at `at` has the shape of `shape`: "#" stands for a decimal digit, "%" for an upper-case
// hexadecimal one, anything else for itself.
bool HasShape(const std::string& text, size_t at, std::string_view shape) {
    // The npos check covers a failed find. The size check keeps the loop inside the text: a
    // 5-character shape at 8 in a 10-character text fails here.
    if (at == std::string::npos || text.size() - at < shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[at + i];
        const bool digit = c >= '0' && c <= '9';
        // Lower-case a–f do not fit '%', so the report must print its addresses in upper case.
        const bool fits = shape[i] == '#'   ? digit
                          : shape[i] == '%' ? digit || (c >= 'A' && c <= 'F')
                                            : c == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Every line after the modules' heading is "0x<base>  <path>".
void ExpectModuleLines(const std::string& text) {
    // The heading is " Modules " followed by a line of 39 dashes, each ending in CRLF. Everything
    // after it must be module lines.
    const std::string heading = " Modules \r\n" + std::string(39, '-') + "\r\n";
    const size_t start = text.find(heading);
    ASSERT_NE(start, std::string::npos);
    std::string rest = text.substr(start + heading.size());
    ASSERT_FALSE(rest.empty());
    ASSERT_EQ(rest.substr(rest.size() - 2), "\r\n");
    // Each pass checks one line up to its CRLF, then erases the line and its CRLF. The rest was
    // asserted to end in CRLF, so end is found for as long as rest is non-empty.
    for (size_t end = rest.find("\r\n"); !rest.empty(); end = rest.find("\r\n")) {
        // The shape is "0x", 16 upper-case hex digits, two spaces and the '/' of an absolute path,
        // 21 characters in all. end > 21 demands at least one character after that slash.
        EXPECT_TRUE(HasShape(rest, 0, "0x%%%%%%%%%%%%%%%%  /") && end > 21) << rest.substr(0, end);
        rest.erase(0, end + 2);
    }
}

// volatile stops the compiler from folding the null accesses and the division away, so each fault
// really happens when the code runs.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_ten = 10; // not a constant, so the division is a real one
volatile bool g_never = false;

void WriteNull() {
    *g_nowhere = 1;
}

volatile int g_sink = 0;

void ReadNull() {
    g_sink = *g_nowhere;
}

void DivideByZero() {
    g_sink = g_ten / g_zero;
}

// On a thread of its own, as on a connection thread: nothing up the stack catches it.
void ThrowUncaught() {
    // The exception escapes the thread's function, which ends the process through std::terminate.
    // The report must name the exception's type and message.
    std::thread([] { throw std::runtime_error("disk on fire"); }).join();
}

// noinline and the volatile 512-byte frame make each call take real stack space.
__attribute__((noinline)) unsigned Recurse(unsigned depth) {
    volatile char frame[512];
    frame[depth % sizeof frame] = 1;
    // g_never is never set, but because it is volatile the call stays a true recursion rather than
    // a loop, and the stack grows until it overflows.
    return g_never ? 0 : Recurse(depth + 1) + frame[0];
}

class OverflowingThread : public AThread {
public:
    ~OverflowingThread() override { Stop(); }
    int Run() override { return static_cast<int>(Recurse(0)); }
};

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the test in builds where IsAvailable reports false; the message names the
        // sanitizer runtime as the cause.
        if (!CrashReporter::IsAvailable()) {
            GTEST_SKIP() << "the sanitizer runtime owns the fault signals in this build";
        }
        ASSERT_FALSE(m_folder.Path().empty());
    }

    std::string Folder() const { return m_folder.Path(); }
    // A notice script plus an empty debugger entry. Per the gdb test's skip, an empty debugger
    // means no dump is made.
    CrashReporter::Helpers Quiet() const { return {MakeNotice(Folder()), ""}; }

    // Each test gets its own temporary folder. The children chdir into it, or into a subfolder, so
    // their Error folders land inside it.
    Fixtures::TempDir m_folder{"corvanta-crash"};
};

// One scripted failure: the function the child runs, the signal it must die of, and pieces of text
// the report must contain.
struct FailureCase {
    const char* name;
    void (*fail)();
    int signal;
    std::vector<std::string> lines;
};

TEST_F(CrashReporterTest, EachFailureLeavesItsReportAndDiesOfItsSignal) {
    const std::string program = fs::path(SelfPath()).filename().string();
    // Each line is searched as a substring, so a case can pin down a whole line including its
    // CRLF, or only the start of a line.
    const std::vector<FailureCase> cases = {
        {"null write",
         WriteNull,
         SIGSEGV,
         {"An Access Violation (0xC0000005) in module " + program + " at 0033:",
          "Signal SIGSEGV (11), code SEGV_MAPERR (1)\r\n",
          "The memory at 0x0000000000000000 could not be 'written'\r\n\r\n"}},
        {"null read",
         ReadNull,
         SIGSEGV,
         {"An Access Violation (0xC0000005)", "The memory at 0x0000000000000000 could not be 'read'\r\n"}},
        {"divide by zero",
         DivideByZero,
         SIGFPE,
         {"An Integer Divide by Zero (0xC0000094) in module " + program,
          "Signal SIGFPE (8), code FPE_INTDIV (1)"}},
        {"abort",
         [] { std::abort(); },
         SIGABRT,
         {"an Unknown exception type (0x40000015) in module ", "Signal SIGABRT (6), code SI_TKILL (-6)\r\n"}},
        {"uncaught exception",
         ThrowUncaught,
         SIGABRT,
         {"A Microsoft C++ Exception (0xE06D7363) in module " + program,
          "Exception std::runtime_error: disk on fire\r\n"}},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        // Each case gets its own subfolder, so one case's Error folder or notice.txt cannot
        // satisfy another case's checks.
        const std::string folder = Folder() + "/" + failure.name;
        fs::create_directories(folder);
        const int status = FailInChild(folder, failure.fail, {MakeNotice(folder), ""});
        // The process must be killed by a signal rather than exit; the next check makes sure it is
        // the failure's own signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), failure.signal);

        const auto reports = Reports(folder);
        ASSERT_EQ(reports.size(), 1u);
        const std::string name = reports[0].filename().string();
        // Names are the Install prefix, 8 digits, 6 digits and .log: 4 + 8 + 1 + 6 + 4 = 23. The
        // length check rejects any extra text after the shape.
        EXPECT_TRUE(name.size() == 23 && HasShape(name, 0, "ROZ_########_######.log")) << name;
        // Only the owner may read and write the report. Masking with perms::all drops any other
        // bits before comparing.
        EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string text = ReportText(reports[0]);
        const std::string rule(78, '=');
        // rfind at position 0 acts as a starts-with check: 78 '=' signs, the title, a blank line,
        // then the Time field.
        EXPECT_EQ(text.rfind(rule + "\r\n" + kTitle + "\r\n\r\nTime  ", 0), 0u) << text;
        // The Time value must have the digit layout ####/##/## ##:##:##, and the Path line must
        // follow it directly.
        EXPECT_TRUE(HasShape(text, text.find("\r\nTime  "), "\r\nTime  ####/##/## ##:##:##\r\nPath  "));
        EXPECT_NE(text.find("\r\nPath  " + SelfPath() + "\r\nOS    "), std::string::npos);
        EXPECT_NE(text.find(std::string(39, '-') + "\r\n Summary \r\n"), std::string::npos);
        for (const std::string& line : failure.lines) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
        // RIP and RBP must each show 0x plus 16 upper-case hex digits with eight spaces after, and
        // SegCs must come next.
        EXPECT_TRUE(
            HasShape(text, text.find("\r\nRIP    "),
                     "\r\nRIP    0x%%%%%%%%%%%%%%%%        RBP    0x%%%%%%%%%%%%%%%%        SegCs  0x"));
        ExpectModuleLines(text);
        // The binary's own path must appear among the module lines, preceded by the two spaces
        // that follow its base address.
        EXPECT_NE(text.find("  " + SelfPath() + "\r\n"), std::string::npos);
        // The notice must receive a single --crash-notice= argument holding the same path the
        // parent finds the report at.
        EXPECT_EQ(NoticeArgument(folder), "--crash-notice=" + reports[0].string());
    }
}

TEST_F(CrashReporterTest, TwoRunsFailingInTheSameSecondKeepBothReports) {
    // Both failing processes are forks of one installation, so they share its time and file names.
    const int status = FailInChild(
        Folder(),
        [] {
            // Each grandchild comes from the installed child and dies in WriteNull. Exit 93 flags
            // one that did not die of a signal; the outer child exits 0 only when both did.
            for (int run = 0; run < 2; ++run) {
                const pid_t child = ::fork();
                if (child == 0) {
                    WriteNull();
                }
                int status = 0;
                ::waitpid(child, &status, 0);
                if (!WIFSIGNALED(status)) {
                    ::_exit(93);
                }
            }
            ::_exit(0);
        },
        Quiet());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto reports = Reports(Folder());
    ASSERT_EQ(reports.size(), 2u);
    // The second report keeps the first report's name with _2 added, instead of overwriting it.
    EXPECT_EQ(reports[0].stem().string() + "_2", reports[1].stem().string());
    EXPECT_NE(ReportText(reports[0]).find("could not be 'written'"), std::string::npos);
    EXPECT_NE(ReportText(reports[1]).find("could not be 'written'"), std::string::npos);
}

TEST_F(CrashReporterTest, TwoThreadsFailingAtOnceWriteOneReport) {
    const int status = FailInChild(
        Folder(),
        [] {
            // Both threads fault at nearly the same time, yet only one report may appear and the
            // process must die of SIGSEGV.
            std::thread other(WriteNull);
            WriteNull();
            other.join();
        },
        Quiet());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(Reports(Folder()).size(), 1u);
}

TEST_F(CrashReporterTest, AStackOverflowOnAWorkerThreadIsReported) {
    const int status = FailInChild(
        Folder(),
        [] {
            OverflowingThread thread;
            thread.Start();
            // The main thread only waits, so the worker's overflow must be what ends the process.
            for (;;) {
                ::pause();
            }
        },
        Quiet());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = Reports(Folder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(ReportText(reports[0]).find("A Stack Overflow (0xC00000FD) in module "), std::string::npos);
}

TEST_F(CrashReporterTest, GdbWritesTheDumpBesideTheReport) {
    const CrashReporter::Helpers defaults = CrashReporter::DefaultHelpers();
    if (defaults.debugger.empty()) {
        GTEST_SKIP() << "gdb is not installed, so no dump is made";
    }
    if (Fixtures::kUnderThreadSanitizer) {
        GTEST_SKIP() << "gdb takes longer than the reporter waits to dump ThreadSanitizer's shadow memory";
    }
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    int level = 0;
    // Under Yama, level 3 blocks all attaching and level 2 allows it only for root, so the test is
    // skipped there. A missing file leaves level unread and does not skip.
    if (scope >> level && (level >= 3 || (level == 2 && ::geteuid() != 0))) {
        GTEST_SKIP() << "ptrace_scope " << level << " lets no process attach to this one";
    }
    // Passing the default debugger lets the reporter make a dump. Exactly one .dmp must then sit
    // beside the report under the same name.
    const int status = FailInChild(Folder(), WriteNull, {MakeNotice(Folder()), defaults.debugger});
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = Reports(Folder());
    const auto dumps = Reports(Folder(), ".dmp");
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].stem(), reports[0].stem());
    const std::string core = ReadBytes(dumps[0]);
    ASSERT_GT(core.size(), 64u);
    // The dump must be an ELF core file: the magic bytes at the start, and the type byte right
    // after the 16-byte identification block.
    EXPECT_EQ(core.substr(0, 4), "\x7F"
                                 "ELF");
    EXPECT_EQ(core[16], 4); // ET_CORE
    EXPECT_EQ(fs::status(dumps[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CrashReporterTest, WithoutAReportTheNoticeStillRunsAndTheProcessDiesOfItsSignal) {
    // A plain file named Error stands where the report folder should be, so no report can be
    // written.
    std::ofstream(Folder() + "/Error") << "a file where the folder should be";
    const int status = FailInChild(Folder(), WriteNull, Quiet());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Even without a report, the notice gets a path under Error that starts with the prefix, and
    // the process still dies of SIGSEGV.
    EXPECT_EQ(NoticeArgument(Folder()).rfind("--crash-notice=" + Folder() + "/Error/ROZ_", 0), 0u);
}

} // namespace
} // namespace Vuxo
