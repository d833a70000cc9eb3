/*
 * Tests mount.ini as QuilloConfig reads and writes it: the defaults when the file is missing, how
 * keys, values, list elements and a leading byte order mark are parsed, and the sorted form Save
 * writes back. Save must also write a private file, keep a symbolic link, turn line breaks in
 * values into spaces, and leave the old file whole when it cannot write or is killed partway. The
 * failure and kill tests fork children, and RunUnprivilegedChild drops root so file permissions
 * take effect. ScopedHome changes HOME around the default-folder test, and SavedText renders the
 * settings without touching the file.
 */
#include "service/config/QuilloConfig.h"

#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Vuxo {
namespace {

namespace fs = std::filesystem;
using Fixtures::ReadFile;
using Fixtures::TempDir;

// The UTF-8 byte order mark that Save puts at the start of the file.
const std::string kBom = "\xEF\xBB\xBF";

// Sorted names in a folder, used to show that a save left no temporary file behind.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process, without root's power to write anywhere when the tests run as root.
// Gives the child's exit code, or -1 when it did not exit normally.
int RunUnprivilegedChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, because a process that has given up root can no
        // longer change its group; 100 marks a failed drop.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        // _exit skips the parent's exit handlers and static destructors, so the copied test state
        // is not torn down in the child.
        _exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all give -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Settings of a config as the lines Save writes, for whole-object comparisons.
std::string SavedText(const QuilloConfig& config) {
    std::ostringstream out;
    // The base class writes to the stream, so no file is touched and no byte order mark is added;
    // callers prepend kBom themselves.
    EXPECT_TRUE(config.AbstractConfig::Save(out));
    return out.str();
}

// HOME set for one scope. The environment is changed while the test's one thread runs alone.
// NOLINTBEGIN(concurrency-mt-unsafe)
class ScopedHome {
public:
    // A null value unsets HOME; the destructor restores the old value, or its absence.
    explicit ScopedHome(const char* value) {
        if (const char* old = std::getenv("HOME")) {
            m_old = old;
            m_had = true;
        }
        if (value != nullptr) {
            setenv("HOME", value, 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~ScopedHome() {
        if (m_had) {
            setenv("HOME", m_old.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::string m_old;
    bool m_had = false;
};
// NOLINTEND(concurrency-mt-unsafe)

TEST(QuilloConfigTest, MissingFileGivesDefaultsWithTheHomeFolder) {
    TempDir folder;
    {
        ScopedHome home("/home/someone");
        QuilloConfig config(folder.Path());
        // The file is mount.ini inside the given folder; Load gives false when it does not exist,
        // and the fields keep their defaults.
        EXPECT_EQ(config.GetFilePath(), folder.Path("mount.ini"));
        EXPECT_FALSE(config.Load());
        EXPECT_EQ(config.port, 80);
        EXPECT_EQ(config.defaultUrlCodepage, 949);
        // With no file, the last add-mount folder starts as HOME.
        EXPECT_EQ(config.lastAddMountDirectory.Get(), "/home/someone");
    }
    ScopedHome home(nullptr);
    const passwd* user = getpwuid(getuid()); // NOLINT(concurrency-mt-unsafe): the test's one thread
    ASSERT_NE(user, nullptr);
    const std::string fromDatabase = user->pw_dir;
    // The first config's destructor wrote mount.ini, so this value comes from the file although
    // HOME is now unset.
    EXPECT_EQ(QuilloConfig(folder.Path()).lastAddMountDirectory.Get(), "/home/someone"); // saved above
    std::filesystem::remove(folder.Path("mount.ini"));
    // With no file and no HOME, the folder comes from the user database.
    EXPECT_EQ(QuilloConfig(folder.Path()).lastAddMountDirectory.Get(), fromDatabase);
    ScopedHome emptyHome(""); // an empty HOME names no folder either
    EXPECT_EQ(GetDefaultMountDirectory(), fromDatabase);
}

TEST(QuilloConfigTest, SampleFileLoadsAndSavesBackSorted) {
    TempDir folder;
    // A line of over 9000 characters is not applied, so defaultSkin keeps its empty default.
    const std::string overlong = "defaultSkin=" + std::string(9000, 's');
    const std::string sample = kBom +
                               "port=8080\r\n"
                               "PORT = 8081 \r\n"
                               "wasRunning=1\r\n"
                               "bootOnTray=yes\r\n"
                               "singleInstance=2\r\n"
                               "totalDownloadSpeedLimit=-1000\r\n"
                               "totalUploadSpeedLimit=70000 bytes\r\n"
                               "downloadConnectionLimit=\r\n"
                               "perIPdownloadConnectionLimit=3\r\n"
                               "HostName= files.example.org \r\n"
                               "defaultUrlCodepage=65001\r\n"
                               "obsoleteKey=whatever\r\n"
                               "\r\n"
                               "uiLanguageFile=English.wul\r\n"
                               "lastAddMountDirectory=/srv/\xEA\xB3\xB5\xEC\x9C\xA0\r\n" +
                               overlong +
                               "\r\n"
                               "mounts+=Music|%2fsrv%2fmusic||yes|x|no\r\n"
                               "users+=.anonymous|.\r\n"
                               "users+=bob|abc.\r\n"
                               "authorities+=bob|Music|LDU\r\n"
                               "ipFilterTable+=192.168.0.*:allow\r\n"
                               "mounts += Photos|%2fsrv%2fphotos||yes|x|no\r\n"
                               "port+=99\r\n"
                               "getPublicIP=0";
    folder.Write("mount.ini", sample);

    QuilloConfig config(folder.Path());
    // Keys match without regard to case, spaces around keys and values are trimmed, and the later
    // line wins: PORT = 8081 overrides port=8080, and port+=99 does not apply to a single value.
    EXPECT_EQ(config.port, 8081);
    EXPECT_TRUE(config.wasRunning);
    // A value that does not start with a number reads as false, as yes does here, while 2 reads as
    // true.
    EXPECT_FALSE(config.bootOnTray);
    EXPECT_TRUE(config.singleInstance);
    EXPECT_EQ(config.totalDownloadSpeedLimit, -1000);
    // A leading number is read and the rest of the value ignored; an empty value reads as 0.
    EXPECT_EQ(config.totalUploadSpeedLimit, 70000);
    EXPECT_EQ(config.downloadConnectionLimit, 0);
    EXPECT_EQ(config.perIPdownloadConnectionLimit, 3);
    EXPECT_EQ(config.HostName.Get(), "files.example.org");
    EXPECT_EQ(config.defaultUrlCodepage, 65001);
    EXPECT_EQ(config.defaultSkin.Get(), "");
    EXPECT_FALSE(config.getPublicIP);
    {
        MutexLock lists(config.GetListLock());
        // mounts += with spaces still appends, and elements keep the order of their lines.
        EXPECT_EQ(config.mounts, (std::vector<std::string>{"Music|%2fsrv%2fmusic||yes|x|no",
                                                           "Photos|%2fsrv%2fphotos||yes|x|no"}));
        EXPECT_EQ(config.users, (std::vector<std::string>{".anonymous|.", "bob|abc."}));
        EXPECT_EQ(config.authorities, std::vector<std::string>{"bob|Music|LDU"});
        EXPECT_EQ(config.ipFilterTable, std::vector<std::string>{"192.168.0.*:allow"});
    }

    ASSERT_TRUE(config.Save());
    // Save writes the byte order mark and newline endings. The single values come first, sorted by
    // key without regard to case and with defaults included, and each list follows as += lines,
    // sorted by key; the unknown key is gone.
    const std::string expected = kBom + "bootOnTray=0\n"
                                        "canRootAccess=1\n"
                                        "defaultSkin=\n"
                                        "defaultUrlCodepage=65001\n"
                                        "downloadConnectionLimit=0\n"
                                        "getPublicIP=0\n"
                                        "HostName=files.example.org\n"
                                        "lastAddMountDirectory=/srv/\xEA\xB3\xB5\xEC\x9C\xA0\n"
                                        "perIPdownloadConnectionLimit=3\n"
                                        "port=8081\n"
                                        "preferredLancardAddress=\n"
                                        "showHiddenFiles=0\n"
                                        "singleInstance=1\n"
                                        "skinDevelopersMode=0\n"
                                        "totalDownloadSpeedLimit=-1000\n"
                                        "totalUploadSpeedLimit=70000\n"
                                        "uiLanguageFile=English.wul\n"
                                        "useDownloadConnectionLimit=0\n"
                                        "useHostName=0\n"
                                        "usePerIPDownloadConnectionLimit=0\n"
                                        "useVersionCheck=1\n"
                                        "wasRunning=1\n"
                                        "writeLog=1\n"
                                        "authorities+=bob|Music|LDU\n"
                                        "ipFilterTable+=192.168.0.*:allow\n"
                                        "mounts+=Music|%2fsrv%2fmusic||yes|x|no\n"
                                        "mounts+=Photos|%2fsrv%2fphotos||yes|x|no\n"
                                        "users+=.anonymous|.\n"
                                        "users+=bob|abc.\n";
    EXPECT_EQ(ReadFile(config.GetFilePath()), expected);
}

TEST(QuilloConfigTest, ByteOrderMarkIsSkippedOnlyWhenAllThreeBytesMatch) {
    struct Case {
        std::string bytes;
        unsigned short port;
    };
    // A mark is skipped only when all three bytes are there; a partial one stays in front of the
    // first key, which then matches nothing and leaves port at 80.
    const Case cases[] = {
        {kBom + "port=81\n", 81},
        {"port=82\n", 82},
        {"\xEF\nport=83\n", 83},   // EF that starts no mark: the next line is kept whole
        {"\xEF\xBBport=84\n", 80}, // two bytes of a mark: the line's key is not "port"
        {"\xEF\xBB\xBF", 80},
        {"\xEF\xBB", 80},
        {"", 80},
        {kBom + kBom + "port=85\n", 80}, // a second mark belongs to the first key
    };
    for (const Case& c : cases) {
        TempDir folder;
        folder.Write("mount.ini", c.bytes);
        QuilloConfig config(folder.Path());
        EXPECT_EQ(config.port, c.port) << testing::PrintToString(c.bytes);
    }
}

TEST(QuilloConfigTest, SaveWritesAPrivateFileAndTheDestructorSavesToo) {
    TempDir folder;
    folder.Write("mount.ini", "port=81\n");
    // The file starts readable by everyone, to show that Save narrows its mode.
    ASSERT_EQ(chmod(folder.Path("mount.ini").c_str(), 0644), 0);
    {
        QuilloConfig config(folder.Path());
        EXPECT_EQ(config.port, 81);
        config.port = 8443;
        // Declared after config, the lock is released before the destructor's save needs it.
        MutexLock lists(config.GetListLock());
        config.users = {"bob|."};
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.Path("mount.ini").c_str(), &info), 0);
    // After the save, only the owner may read and write the file, whatever mode it had before.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // No temporary file is left next to mount.ini.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"mount.ini"});

    QuilloConfig reloaded(folder.Path());
    EXPECT_EQ(reloaded.port, 8443);
    MutexLock lists(reloaded.GetListLock());
    EXPECT_EQ(reloaded.users, std::vector<std::string>{"bob|."});
}

TEST(QuilloConfigTest, LineBreakInAShareNameCannotInjectAnAccount) {
    TempDir folder;
    {
        QuilloConfig config(folder.Path());
        {
            MutexLock lists(config.GetListLock());
            // Line feeds and a carriage return inside an element and a value: each becomes a space
            // on save, so no new key line is formed.
            config.mounts = {"evil\nusers+=intruder|.\r\nauthorities+=intruder|evil|LDUA"};
        }
        config.HostName.Set("host\nport=1");
        ASSERT_TRUE(config.Save());
    }
    QuilloConfig reloaded(folder.Path());
    MutexLock lists(reloaded.GetListLock());
    EXPECT_TRUE(reloaded.users.empty());
    EXPECT_TRUE(reloaded.authorities.empty());
    // port=1 did not become a line of its own, so port keeps its default.
    EXPECT_EQ(reloaded.port, 80);
    EXPECT_EQ(reloaded.mounts,
              std::vector<std::string>{"evil users+=intruder|.  authorities+=intruder|evil|LDUA"});
    EXPECT_EQ(reloaded.HostName.Get(), "host port=1");
}

TEST(QuilloConfigTest, SymbolicLinkToTheFileIsKept) {
    TempDir folder;
    folder.Write("real/mount.ini", "port=81\n");
    folder.MakeFolder("program");
    // The relative link points from program/ to real/mount.ini.
    fs::create_symlink("../real/mount.ini", folder.Path("program/mount.ini"));

    QuilloConfig config(folder.Path("program"));
    EXPECT_EQ(config.port, 81);
    config.port = 82;
    ASSERT_TRUE(config.Save());
    // Save writes through the link: the link stays, the target gets the new port, and no temporary
    // file remains beside the target.
    EXPECT_TRUE(fs::is_symlink(folder.Path("program/mount.ini")));
    EXPECT_NE(ReadFile(folder.Path("real/mount.ini")).find("\nport=82\n"), std::string::npos);
    EXPECT_EQ(FolderEntries(folder.Path("real")), std::vector<std::string>{"mount.ini"});
}

TEST(QuilloConfigTest, SaveThatCannotWriteKeepsTheOldFile) {
    const std::string old = kBom + "port=81\nusers+=bob|.\n";
    struct Case {
        const char* what;
        fs::perms folderMode;
        fs::perms fileMode;
        rlim_t sizeLimit; // RLIM_INFINITY: no limit
    };
    // Read and search for everyone and write for no one, used as the read-only folder.
    const fs::perms rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // others_write lets the child write the file after it has dropped root; the 256-byte file size
    // limit makes writing the 200 long elements fail partway.
    const Case cases[] = {
        {"read-only folder", rx, readable, RLIM_INFINITY},
        {"read-only file", fs::perms::all, readable, RLIM_INFINITY},
        {"full disk", fs::perms::all, readable | fs::perms::owner_write | fs::perms::others_write, 256},
    };
    for (const Case& c : cases) {
        TempDir folder;
        folder.Write("mount.ini", old);
        fs::permissions(folder.Path("mount.ini"), c.fileMode);
        fs::permissions(folder.Path(), c.folderMode);
        const int result = RunUnprivilegedChild([&] {
            if (c.sizeLimit != RLIM_INFINITY) {
                // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a
                // killed process.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.sizeLimit, c.sizeLimit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    return 101;
                }
            }
            QuilloConfig* config = new QuilloConfig(folder.Path()); // not deleted: no save at exit
            if (config->port != 81) {
                return 102;
            }
            {
                MutexLock lists(config->GetListLock());
                // 200 elements of about 50 bytes each, far past the 256-byte limit.
                config->users.assign(200, "a-long-account-element|scrambled-password-text.");
            }
            return config->Save() ? 0 : 1;
        });
        // Every case expects Save to report failure; 101, 102 or 100 would instead show a failed
        // setup in the child.
        EXPECT_EQ(result, 1) << c.what;
        // Write access is given back to the folder so that it can be read and later removed.
        fs::permissions(folder.Path(), fs::perms::owner_all, fs::perm_options::add);
        const std::string now = ReadFile(folder.Path("mount.ini"));
        // The old bytes must survive intact, with no temporary file left beside them.
        EXPECT_TRUE(now == old) << c.what << ": mount.ini now has " << now.size() << " bytes";
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"mount.ini"}) << c.what;
    }
}

TEST(QuilloConfigTest, KilledSaveAlwaysLeavesAWholeFile) {
    TempDir folder;
    std::string states[2];
    {
        QuilloConfig config(folder.Path());
        {
            MutexLock lists(config.GetListLock());
            // 300 users and 300 mounts make each save large enough for a kill to land during the
            // write.
            for (int i = 0; i < 300; ++i) {
                config.users.push_back("user" + std::to_string(i) + "|password" + std::to_string(i) + ".");
                config.mounts.push_back("share" + std::to_string(i) + "|%2fsrv%2fshare||yes|x|no");
            }
        }
        config.wasRunning = true;
        // The two whole files differ only in wasRunning, which the child below toggles before each
        // save.
        states[1] = kBom + SavedText(config);
        config.wasRunning = false;
        states[0] = kBom + SavedText(config);
        ASSERT_TRUE(config.Save());
    }
    ASSERT_EQ(ReadFile(folder.Path("mount.ini")), states[0]);

    // A fixed seed makes the pauses the same on every run.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> pause(0, 4000);
    int whole = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QuilloConfig* config = new QuilloConfig(folder.Path()); // killed, never deleted
            // Saves without end until killed; at any moment the file must hold one of the two
            // states.
            for (;;) {
                config->wasRunning = !config->wasRunning;
                config->Save();
            }
        }
        // A random pause of up to 4 ms lets the kill land at different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string now = ReadFile(folder.Path("mount.ini"));
        // Anything else would be a partly written file.
        if (now == states[0] || now == states[1]) {
            ++whole;
        } else {
            ADD_FAILURE() << "round " << round << ": mount.ini has " << now.size() << " bytes";
        }
    }
    EXPECT_EQ(whole, kRounds);
    // The surviving file still loads every setting.
    QuilloConfig reloaded(folder.Path());
    MutexLock lists(reloaded.GetListLock());
    EXPECT_EQ(reloaded.users.size(), 300u);
    EXPECT_EQ(reloaded.mounts.size(), 300u);
}

} // namespace
} // namespace Vuxo
