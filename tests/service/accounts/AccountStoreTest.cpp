/*
 * Exercises the account store over a configuration folder and mount manager: user elements are
 * parsed from and saved back to the configuration lists, passwords are scrambled with the account
 * name as key, and rights are kept per account and share with list-and-download as the default.
 * The helpers turn store contents into plain strings so each expectation compares text. Several
 * tests reopen the configuration while the first store still lives, which shows that changes reach
 * the file at once. The fixture tests also follow share renames and removals through the mount
 * manager, and check that lookups do not wait on a save that holds the list lock.
 */
#include "service/accounts/AccountStore.h"

#include "core/text/UrlCoding.h"
#include "fixtures/support/ConfigFolder.h"
#include "fixtures/support/SaveCounter.h"
#include "fixtures/support/TempDir.h"
#include "fixtures/support/TraceLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace Vuxo {
namespace {

using Fixtures::ConfigFolder;
using Fixtures::TempDir;
using Fixtures::TraceLog;

std::vector<std::string> UserNames(const AccountStore& store) {
    // The placeholder must vanish: ListUserNames is expected to clear the vector before filling
    // it, and the expected lists below check that.
    std::vector<std::string> names{"cleared first"};
    store.ListUserNames(names);
    return names;
}

std::string RightsOf(const AccountStore& store, const std::string& account, const std::string& share) {
    // Starting from kAll means a lookup that succeeded but left the set untouched would print as
    // LDUA; a failed lookup prints (none) whatever the set holds.
    AuthoritySet rights(AuthoritySet::kAll);
    return store.GetAuthority(account, share, rights) ? FormatRights(rights) : "(none)";
}

std::string PasswordOf(const AccountStore& store, const std::string& name) {
    // The sentinel tells an unknown account apart from an empty password, which the anonymous
    // account and bare elements such as bob| have.
    std::string password = "(none)";
    store.GetPassword(name, password);
    return password;
}

std::string UserElement(const std::string& name, std::string password) {
    // Builds the element as the users list stores it: the password scrambled with the name as key,
    // both parts URL-encoded, joined by | and closed with a period.
    ScramblePassword(password, name);
    return UrlEncode(name) + "|" + UrlEncode(password) + ".";
}

TEST(AuthoritySetTest, LetterFormsAndDisplayNames) {
    // Letters outside L, D, U and A, lower case included, are dropped, and formatting puts the
    // letters in the order L, D, U, A, so UD prints as DU.
    for (const auto& [letters, formatted] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"LDUA", "LDUA"}, {"AL", "LA"}, {"xLyA", "LA"}, {"lda", ""}, {"UD", "DU"}}) {
        EXPECT_EQ(FormatRights(ParseRights(letters)), formatted) << letters;
    }
    EXPECT_EQ(GetAuthorityName(0), "목록 보기");
    EXPECT_EQ(GetAuthorityName(3), "관리");
    // Index 4 lies past the four rights and gives an empty name.
    EXPECT_EQ(GetAuthorityName(4), "");
}

TEST(ScramblePasswordTest, IsItsOwnInverseAndUsesTheRunningProductOfTheKey) {
    std::string text = "secret";
    ScramblePassword(text, "bob");
    // Each factor is the previous one times the next key byte, mod 256: 'b' is 98, and 98 * 98 =
    // 9604 gives 0x84 for the first byte; 0x84 * 'o' (111) gives 0x3C for the second; the key
    // repeats every three bytes.
    unsigned factor = 'b';
    for (std::size_t i = 0; i < 6; ++i) {
        factor = (factor * static_cast<unsigned char>("bob"[i % 3])) & 0xffu;
        EXPECT_EQ(static_cast<unsigned char>(text[i]), static_cast<unsigned char>("secret"[i] ^ factor)) << i;
    }
    // Scrambling XORs with a stream that depends only on the key, so applying it twice restores
    // the text.
    ScramblePassword(text, "bob");
    EXPECT_EQ(text, "secret");
    // Zero bytes XOR to the factors themselves, so the result shows the stream directly.
    std::string single(3, '\0');
    ScramblePassword(single, "\x03"); // 3*3, *3, *3
    EXPECT_EQ(single, std::string("\x09\x1b\x51", 3));
    ScramblePassword(text, ""); // no key, no change (and no division by zero)
    EXPECT_EQ(text, "secret");
}

TEST(AccountStoreTest, UsersLoadBadElementsAreDroppedAndTheAnonymousAccountAlwaysExists) {
    TraceLog traces;
    // Of the seven elements, three are dropped with a warning each: the two without exactly one |
    // and the one with an empty name. The repeated kim gives no warning and its later password
    // wins, and bob| is accepted without its closing period.
    ConfigFolder setup({"users+=bob|", "users+=" + UserElement("kim", "first"), "users+=noseparator",
                        "users+=a|b|c", "users+=|x.", "users+=" + UserElement("kim", "later wins"),
                        "users+=" + UserElement("한글", "비밀 번호")});
    MountManager mounts(setup.Config());
    AccountStore store(mounts, setup.Config());
    EXPECT_EQ(traces.TextsAt(LOG_WARNING), std::vector<std::string>(3, "설정파일 해석중 오류 발생: User"));
    // Names come back in byte order, and .anonymous is present though no element named it.
    EXPECT_EQ(UserNames(store), (std::vector<std::string>{".anonymous", "bob", "kim", "한글"}));
    EXPECT_EQ(PasswordOf(store, ".anonymous"), "");
    EXPECT_EQ(PasswordOf(store, "bob"), ""); // "bob|" without the "." as well
    EXPECT_EQ(PasswordOf(store, "kim"), "later wins");
    EXPECT_EQ(PasswordOf(store, "한글"), "비밀 번호");
    // Names are case sensitive: Bob is not bob.
    EXPECT_EQ(PasswordOf(store, "Bob"), "(none)");
    store.Save();
    // Save writes each account back in full form, with the closing period added for bob and for
    // the anonymous account.
    EXPECT_EQ(setup.Saved("users"),
              (std::vector<std::string>{".anonymous|.", "bob|.", UserElement("kim", "later wins"),
                                        UserElement("한글", "비밀 번호")}));
}

TEST(AccountStoreTest, PasswordsAndTheirChangesReachMountIniAtOnce) {
    ConfigFolder setup;
    // With the key "A" the first factor is 0x41 * 0x41 mod 256 = 0x81: that byte scrambles to 0.
    const std::string awkward = std::string("\x81", 1) + "+%.|=\n ";
    MountManager mounts(setup.Config());
    AccountStore store(mounts, setup.Config());
    // AddUser and ChangePassword write the file at once; ChangePassword on an unknown account
    // gives false.
    ASSERT_TRUE(store.AddUser("A", "old"));
    ASSERT_TRUE(store.AddUser("사용자", "암호"));
    ASSERT_TRUE(store.ChangePassword("A", awkward));
    EXPECT_FALSE(store.ChangePassword("nobody", "x"));

    // The next start sees the change while this store still lives.
    auto reopened = setup.Reopen();
    // Reopen reads mount.ini afresh into a second configuration, so the values seen here come from
    // the file written by the calls above.
    MountManager otherMounts(*reopened);
    AccountStore other(otherMounts, *reopened);
    EXPECT_EQ(PasswordOf(other, "A"), awkward);
    EXPECT_EQ(PasswordOf(other, "사용자"), "암호");
}

TEST(AccountStoreTest, CheckPasswordRefusesAnEmptyName) {
    ConfigFolder setup;
    MountManager mounts(setup.Config());
    AccountStore store(mounts, setup.Config());
    ASSERT_TRUE(store.AddUser("bob", "pw"));
    EXPECT_TRUE(store.CheckPassword("bob", "pw"));
    EXPECT_TRUE(store.CheckPassword(".anonymous", ""));
    EXPECT_FALSE(store.CheckPassword("bob", "PW"));
    EXPECT_FALSE(store.CheckPassword("nobody", ""));
    // An empty name is refused whatever the password, including the empty one that the anonymous
    // account matches.
    EXPECT_FALSE(store.CheckPassword("", ""));
    EXPECT_FALSE(store.CheckPassword("", "pw"));
}

TEST(AccountStoreTest, AddRemoveAndSetUserList) {
    ConfigFolder setup;
    MountManager mounts(setup.Config());
    AccountStore store(mounts, setup.Config());
    // AddUser refuses both an empty name and a name that already exists.
    EXPECT_FALSE(store.AddUser("", "x"));
    ASSERT_TRUE(store.AddUser("bob", "pw"));
    EXPECT_FALSE(store.AddUser("bob", "other"));
    // SetUserList skips the empty name, keeps bob's password, and gives the new carol an empty
    // one.
    store.SetUserList({".anonymous", "bob", "", "carol"});
    EXPECT_EQ(UserNames(store), (std::vector<std::string>{".anonymous", "bob", "carol"}));
    EXPECT_EQ(PasswordOf(store, "bob"), "pw"); // an existing account is left as it is
    EXPECT_EQ(PasswordOf(store, "carol"), "");
    // A list that leaves out .anonymous and bob removes both, the anonymous account included, and
    // the result is saved at once.
    store.SetUserList({"carol"});
    EXPECT_EQ(setup.Saved("users"), std::vector<std::string>{"carol|."});
    // bob is already gone, so RemoveUser gives false; removing the last account leaves the users
    // list empty in the file.
    EXPECT_FALSE(store.RemoveUser("bob"));
    ASSERT_TRUE(store.RemoveUser("carol"));
    EXPECT_TRUE(setup.Saved("users").empty());
}

// Members are built in declaration order, so the config and data folders exist before the mount
// manager and store that use them, and the store is destroyed before the mount manager.
class AccountRightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // AddMount returns the share name, taken from the last part of the path; a single file can
        // be a share too.
        ASSERT_EQ(m_mounts.AddMount(m_data.MakeFolder("Music")), "Music");
        ASSERT_EQ(m_mounts.AddMount(m_data.MakeFolder("Photos")), "Photos");
        ASSERT_EQ(m_mounts.AddMount(m_data.Write("notes.txt", "data")), "notes.txt");
        ASSERT_TRUE(m_store.AddUser("bob", "pw"));
    }

    ConfigFolder m_setup;
    TempDir m_data;
    MountManager m_mounts{m_setup.Config()};
    AccountStore m_store{m_mounts, m_setup.Config()};
};

TEST_F(AccountRightsTest, RightsArePerAccountAndShareWithListAndDownloadByDefault) {
    // A known account with no stored rule gets L and D; an unknown account, or a share name in
    // another case, gets nothing.
    EXPECT_EQ(RightsOf(m_store, ".anonymous", "Photos"), "LD");
    EXPECT_EQ(RightsOf(m_store, "nobody", "Music"), "(none)");
    EXPECT_EQ(RightsOf(m_store, "bob", "music"), "(none)");
    EXPECT_FALSE(m_store.SetAuthority("bob", "Missing", ParseRights("L")));
    ASSERT_TRUE(m_store.SetAuthority("bob", "Music", ParseRights("LDUA")));
    // An empty set differs from the default and so is stored, as .anonymous|Music| with an empty
    // rights field.
    ASSERT_TRUE(m_store.SetAuthority(".anonymous", "Music", ParseRights("")));
    ASSERT_TRUE(
        m_store.SetAuthority("bob", "Photos", ParseRights("LD"))); // the default, written all the same
    ASSERT_TRUE(m_store.SetAuthority("bob", "notes.txt", ParseRights("DUA")));
    EXPECT_EQ(RightsOf(m_store, "bob", "notes.txt"), "LDA"); // a file share lists and never uploads
    // Saved elements are sorted by account, then by share.
    EXPECT_EQ(m_setup.Saved("authorities"), (std::vector<std::string>{".anonymous|Music|", "bob|Music|LDUA",
                                                                      "bob|Photos|LD", "bob|notes.txt|LDA"}));

    auto reopened = m_setup.Reopen();
    {
        MutexLock lists(reopened->GetListLock());
        reopened->authorities.push_back("bob|notes.txt|U"); // the file-share rule applies when reading
    }
    MountManager mounts(*reopened);
    AccountStore again(mounts, *reopened);
    EXPECT_EQ(RightsOf(again, "bob", "Music"), "LDUA");
    EXPECT_EQ(RightsOf(again, ".anonymous", "Music"), "");
    // Reading applies the same rule as setting: the stored U is removed and L is added.
    EXPECT_EQ(RightsOf(again, "bob", "notes.txt"), "L");
}

TEST_F(AccountRightsTest, SetAccountsKeepsListedAccountsAndTheirRightsAndSavesOnce) {
    ASSERT_TRUE(m_store.AddUser("carol", "cpw"));
    ASSERT_TRUE(m_store.SetAuthority("bob", "Music", ParseRights("LDUA")));
    ASSERT_TRUE(m_store.SetAuthority("carol", "Music", ParseRights("A")));
    // Counts writes of mount.ini in the configuration's folder, so each SetAccounts call can be
    // held to at most one save.
    Fixtures::SaveCounter saves(std::filesystem::path(m_setup.IniPath()).parent_path().string(),
                                QuilloConfig::kFileName);

    // ".anonymous" is left out of the list: it stays all the same.
    ASSERT_TRUE(m_store.SetAccounts({{"bob", "new"}, {"dave", "dpw"}}));
    // A changed password and a new account cost a single save; carol is removed with her Music
    // rule, and bob keeps his.
    EXPECT_EQ(saves.Count(), 1);
    EXPECT_EQ(UserNames(m_store), (std::vector<std::string>{".anonymous", "bob", "dave"}));
    EXPECT_EQ(PasswordOf(m_store, "bob"), "new");
    EXPECT_EQ(PasswordOf(m_store, "dave"), "dpw");
    EXPECT_EQ(RightsOf(m_store, "bob", "Music"), "LDUA");
    EXPECT_EQ(m_setup.Saved("authorities"), std::vector<std::string>{"bob|Music|LDUA"});
    EXPECT_EQ(m_setup.Saved("users"), (std::vector<std::string>{".anonymous|.", UserElement("bob", "new"),
                                                                UserElement("dave", "dpw")}));
    // carol's rights went with her: a new carol starts from the default.
    ASSERT_TRUE(m_store.SetAccounts({{".anonymous", ""}, {"bob", "new"}, {"dave", "dpw"}, {"carol", "x"}}));
    EXPECT_EQ(RightsOf(m_store, "carol", "Music"), "LD");
    // Adding carol back and naming .anonymous is a change, so it saves once more.
    EXPECT_EQ(saves.Count(), 2);

    // Nothing changed: no save. A bad list: refused whole.
    ASSERT_TRUE(m_store.SetAccounts({{"bob", "new"}, {"dave", "dpw"}, {"carol", "x"}}));
    // An empty name or a name given twice makes the whole call fail, and the accounts and file
    // stay as they were.
    EXPECT_FALSE(m_store.SetAccounts({{"bob", "1"}, {"", "2"}}));
    EXPECT_FALSE(m_store.SetAccounts({{"bob", "1"}, {"bob", "2"}}));
    // Still two: neither the unchanged list nor the refused ones caused a save.
    EXPECT_EQ(saves.Count(), 2);
    EXPECT_EQ(UserNames(m_store), (std::vector<std::string>{".anonymous", "bob", "carol", "dave"}));
    EXPECT_EQ(PasswordOf(m_store, "bob"), "new");
}

TEST_F(AccountRightsTest, SeveralRightsAreStoredTogetherAndAMissingPairIsReported) {
    const std::vector<bool> stored = m_store.SetAuthorities({{"bob", "Music", ParseRights("LU")},
                                                             {"bob", "Missing", ParseRights("L")},
                                                             {"nobody", "Music", ParseRights("L")},
                                                             {"bob", "notes.txt", ParseRights("DU")}});
    // Results follow the input order; a missing share or an unknown account gives false for that
    // entry only, and the others are still stored.
    EXPECT_EQ(stored, (std::vector<bool>{true, false, false, true}));
    // DU on the file share is saved as LD, by the same rule as SetAuthority.
    EXPECT_EQ(m_setup.Saved("authorities"), (std::vector<std::string>{"bob|Music|LU", "bob|notes.txt|LD"}));
}

TEST_F(AccountRightsTest, RenamedAndRemovedSharesReachTheFileAtOnceAndRightsAreNeverInherited) {
    ASSERT_TRUE(m_store.SetAuthority("bob", "Music", ParseRights("LU")));
    ASSERT_TRUE(m_store.SetAuthority("bob", "Photos", ParseRights("A")));
    // The new name has a space and '=', so it is URL-encoded in the saved element.
    ASSERT_TRUE(m_mounts.RenameMount("Music", "음악 = 새"));
    EXPECT_EQ(RightsOf(m_store, "bob", "음악 = 새"), "LU");
    // Removing a share deletes its rules; both changes reach the file without a Save call.
    ASSERT_TRUE(m_mounts.RemoveMount("Photos"));
    EXPECT_EQ(m_setup.Saved("authorities"),
              std::vector<std::string>{"bob|" + UrlEncode("음악 = 새") + "|LU"});

    ASSERT_EQ(m_mounts.AddMount(m_data.MakeFolder("elsewhere/Photos")), "Photos");
    // A new share under an old name starts from the default, not from the removed share's rule.
    EXPECT_EQ(RightsOf(m_store, "bob", "Photos"), "LD");
    ASSERT_TRUE(m_store.RemoveUser("bob"));
    // A re-created account likewise starts from the default on every share.
    ASSERT_TRUE(m_store.AddUser("bob", "again"));
    EXPECT_EQ(RightsOf(m_store, "bob", "음악 = 새"), "LD");

    // A store destroyed before its mount manager no longer follows its changes.
    AccountStore* store = new AccountStore(m_mounts, m_setup.Config());
    delete store;
    // Passes if the rename goes through without reaching the destroyed store.
    ASSERT_TRUE(m_mounts.RenameMount("음악 = 새", "Music"));
}

TEST(AccountStoreTest, BadAuthorityElementsAreLoggedAndGoneAfterTheNextSave) {
    TempDir data;
    TraceLog traces;
    // The mount element makes Music exist. bob|Gone, nobody, the element with two fields and the
    // one with four fields each give one warning.
    ConfigFolder setup({"mounts+=Music|" + UrlEncode(data.MakeFolder("Music")) + "||yes|x|no", "users+=bob|.",
                        "authorities+=bob|Music|U", "authorities+=bob|Gone|LDUA",
                        "authorities+=nobody|Music|L", "authorities+=bob|Music", "authorities+=bob|Music|L|D",
                        "authorities+=bob|Music|xAy"}); // a later element for the same pair wins
    MountManager mounts(setup.Config());
    AccountStore store(mounts, setup.Config());
    EXPECT_EQ(traces.TextsAt(LOG_WARNING),
              std::vector<std::string>(4, "설정파일 해석중 오류 발생: Authority"));
    // The later xAy element replaces U for the same pair, and its unknown letters are dropped,
    // leaving A.
    EXPECT_EQ(RightsOf(store, "bob", "Music"), "A");
    store.Save();
    // Save writes only the elements that loaded.
    EXPECT_EQ(setup.Saved("authorities"), std::vector<std::string>{"bob|Music|A"});
}

TEST_F(AccountRightsTest, RequestsDoNotWaitForAConfigurationSaveInProgress) {
    std::thread setter;
    {
        // A save holds the list lock during its disk write; here it is held until the change is in memory.
        MutexLock saving(m_setup.Config().GetListLock());
        // SetAuthority changes memory and then saves; its save waits here until the lock is
        // released.
        setter = std::thread([&] { m_store.SetAuthority("bob", "Music", ParseRights("A")); });
        // The loop ends only if the change is visible while the lock is still held; a lookup or
        // update that waited on the list lock would hang the test.
        while (RightsOf(m_store, "bob", "Music") != "A") {
            std::this_thread::yield();
        }
        EXPECT_EQ(PasswordOf(m_store, "bob"), "pw");
    }
    // Once the lock is released, the setter's save completes and the file holds the new rule.
    setter.join();
    EXPECT_EQ(m_setup.Saved("authorities"), std::vector<std::string>{"bob|Music|A"});
}

TEST_F(AccountRightsTest, RightsLookupsOnConnectionThreadsWhileTheSharesChange) {
    // The store's lock comes before the mount manager's; a share change that called into the store while
    // holding the mount manager's lock would deadlock against these readers.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                // Readers ask for both names, since the rule moves between them on each rename.
                RightsOf(m_store, "bob", "Photos");
                RightsOf(m_store, "bob", "Moved");
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_store.SetAuthority("bob", "Photos", ParseRights(i % 2 ? "L" : "A")));
        ASSERT_TRUE(m_mounts.RenameMount("Photos", "Moved"));
        ASSERT_TRUE(m_mounts.RenameMount("Moved", "Photos"));
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    // The last round, i = 19, sets L, and the two renames bring the share back to Photos.
    EXPECT_EQ(m_setup.Saved("authorities"), std::vector<std::string>{"bob|Photos|L"});
}

} // namespace
} // namespace Vuxo
