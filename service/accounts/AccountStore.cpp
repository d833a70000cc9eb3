/*
 * Keeps user accounts and per-share rights in two maps under one reader-writer lock, and mirrors
 * them into the configuration's `users` and `authorities` string lists. Load parses those lists
 * into the maps and turns each share name into an id through the mount manager. RebuildLists goes
 * the other way and writes out only the rights whose share still resolves. Every changing method
 * edits the maps under the writer lock, releases it, and only then calls Save, which rebuilds the
 * lists and writes the file. The constructor loads before it registers the mount change listener,
 * and the destructor unregisters that listener before its final save.
 */
#include "service/accounts/AccountStore.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/text/UrlCoding.h"
#include "service/mounts/Split.h"

#include <algorithm>

namespace Vuxo {

namespace {

// Stored as an ordinary key of the account map, so it is listed, saved and checked like any other
// name. Load and SetAccounts put it back when it is absent; SetUserList can remove it.
constexpr const char* kAnonymousLoginId = ".anonymous";

// A share's current name with its id, collected once per rebuild so that the loop over accounts
// does not ask the mount manager again for every account.
struct ShareIdentity {
    std::string name;
    uint32_t id = 0;
};

// The file-share rule: a single file can always be "listed" and never receives uploads.
AuthoritySet ApplyFileShareRule(AuthoritySet rights, bool isDirectory) {
    // Applied when rights are read (GetAuthority) and when they are stored (SetAuthorities).
    // Entries read by Load are stored as they are, so for those the rule takes effect only when
    // they are read.
    if (!isDirectory) {
        rights.Set(AuthoritySet::kList, true);
        rights.Set(AuthoritySet::kUpload, false);
    }
    return rights;
}

} // namespace

// Scrambles a copy, so the caller's password stays untouched. The '.' is appended after encoding;
// ParseUserEntry drops the last character of the decoded second piece to undo it.
std::string FormatUserEntry(const std::string& name, const std::string& password) {
    std::string scrambled = password;
    ScramblePassword(scrambled, name);
    return UrlEncode(name) + "|" + UrlEncode(scrambled) + ".";
}

bool ParseUserEntry(const std::string& element, std::string& name, std::string& password) {
    std::vector<std::string> pieces;
    Split(element, '|', pieces);
    // Exactly two pieces are needed. Any other count, or an empty decoded name, takes the false
    // path, so pieces[1] is read only after this check has passed.
    name = pieces.size() == 2 ? FormDecode(pieces[0]) : std::string();
    if (name.empty()) {
        password.clear();
        return false;
    }
    password = FormDecode(pieces[1]);
    if (!password.empty()) {
        password.pop_back(); // the "." written after the encoded text
    }
    // The scramble is an XOR with a stream that depends only on the key, so the same call that
    // scrambled the password in FormatUserEntry restores it here. The name must be the same key
    // that was used when writing.
    ScramblePassword(password, name);
    return true;
}

const char* AnonymousLoginId() {
    return kAnonymousLoginId;
}

std::string AnonymousDisplayName() {
    return Tr("로그인 안한 사용자 ");
}

// Example with key "ab" (bytes 97, 98): the factor starts at 97. Byte 0 is XORed with 97*97 mod
// 256 = 193, byte 1 with 193*98 mod 256 = 226, and byte 2 with 226*97 mod 256 = 162. The text
// never feeds back into the factor, which is why a second call undoes the first.
void ScramblePassword(std::string& text, std::string_view key) {
    if (key.empty()) {
        return;
    }
    unsigned factor = static_cast<unsigned char>(key[0]);
    for (std::size_t i = 0; i < text.size(); ++i) {
        factor = (factor * static_cast<unsigned char>(key[i % key.size()])) & 0xffu;
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ factor);
    }
}

// Load runs before the listener is set, so a mount change cannot start RebuildLists on half-filled
// tables. The lambda captures this, which is why the destructor clears it.
AccountStore::AccountStore(MountManager& mounts, QuilloConfig& config) : m_mounts(mounts), m_config(config) {
    Load();
    m_mounts.SetChangeListener([this] { RebuildLists(); });
}

AccountStore::~AccountStore() {
    // Cleared before the final save, so that a later mount change cannot call RebuildLists on an
    // object being destroyed.
    m_mounts.SetChangeListener({});
    Save();
}

void AccountStore::Load() {
    std::vector<std::string> users;
    std::vector<std::string> authorities;
    {
        // The lists are copied under the list lock, and that lock is released before the writer
        // lock is taken, so this method never holds the two together.
        MutexLock listLock(m_config.GetListLock());
        users = m_config.users;
        authorities = m_config.authorities;
    }
    WriterLock lock(m_lock);
    m_accounts.clear();
    for (const std::string& element : users) {
        std::string name;
        std::string password;
        if (!ParseUserEntry(element, name, password)) {
            Trace(LOG_WARNING, "%s", Tr("설정파일 해석중 오류 발생: User"));
            continue;
        }
        // insert_or_assign lets a later element with the same name replace an earlier one. Each
        // account loaded here gets a newly constructed SequenceId.
        m_accounts.insert_or_assign(std::move(name), UserAccount{std::move(password), SequenceId()});
    }
    if (m_accounts.count(kAnonymousLoginId) == 0) {
        m_accounts.emplace(kAnonymousLoginId, UserAccount{});
    }

    m_accessList.clear();
    for (const std::string& element : authorities) {
        std::vector<std::string> pieces;
        Split(element, '|', pieces);
        uint32_t shareId = 0;
        bool isDirectory = false;
        // Accounts are loaded first, so an authority can be matched to its account id. An element
        // without exactly three pieces, with an unknown account or with a share the mount manager
        // cannot resolve is logged and skipped.
        auto account = pieces.size() == 3 ? m_accounts.find(FormDecode(pieces[0])) : m_accounts.end();
        if (account == m_accounts.end() ||
            !m_mounts.GetMountIdentity(FormDecode(pieces[1]), shareId, isDirectory)) {
            Trace(LOG_WARNING, "%s", Tr("설정파일 해석중 오류 발생: Authority"));
            continue;
        }
        m_accessList.insert_or_assign(AccessKey(account->second.id.GetId(), shareId), ParseRights(pieces[2]));
    }
}

void AccountStore::Save() {
    // RebuildLists takes and releases its own locks before m_config.Save takes the list lock for
    // the disk write, so the store's lock is not held while the file is written.
    RebuildLists();
    m_config.Save();
}

void AccountStore::RebuildLists() {
    // Serialises whole rebuilds, so two writers cannot interleave and leave the older snapshot as
    // the last one written into the configuration lists.
    MutexLock storeLock(m_storeLock);
    std::vector<std::string> users;
    std::vector<std::string> authorities;
    {
        ReaderLock lock(m_lock);
        std::vector<std::string> shareNames;
        m_mounts.ListMountNames(shareNames);
        std::vector<ShareIdentity> shares;
        shares.reserve(shareNames.size());
        for (std::string& shareName : shareNames) {
            uint32_t id = 0;
            bool isDirectory = false;
            // Shares that no longer resolve are skipped, so their rights disappear from the lists
            // while their entries stay in m_accessList.
            if (m_mounts.GetMountIdentity(shareName, id, isDirectory)) {
                shares.push_back({std::move(shareName), id});
            }
        }
        for (const auto& [name, account] : m_accounts) {
            users.push_back(FormatUserEntry(name, account.password));
            for (const ShareIdentity& share : shares) {
                // One lookup per account and share pair. A pair with no stored entry writes
                // nothing, and it reads back as the default.
                const auto rights = m_accessList.find(AccessKey(account.id.GetId(), share.id));
                if (rights != m_accessList.end()) {
                    authorities.push_back(UrlEncode(name) + "|" + UrlEncode(share.name) + "|" +
                                          FormatRights(rights->second));
                }
            }
        }
    }
    // Taken only after the reader lock's scope has ended, so readers of the store never wait on
    // the list lock.
    MutexLock listLock(m_config.GetListLock());
    m_config.users = std::move(users);
    m_config.authorities = std::move(authorities);
}

bool AccountStore::GetPassword(const std::string& name, std::string& password) const {
    ReaderLock lock(m_lock);
    const auto found = m_accounts.find(name);
    if (found == m_accounts.end()) {
        return false;
    }
    password = found->second.password;
    return true;
}

bool AccountStore::ChangePassword(const std::string& name, const std::string& password) {
    {
        WriterLock lock(m_lock);
        const auto found = m_accounts.find(name);
        if (found == m_accounts.end()) {
            return false;
        }
        found->second.password = password;
    }
    // Saved only after the writer lock's scope ends, because Save's rebuild takes the same lock
    // for reading.
    Save();
    return true;
}

bool AccountStore::AddUser(const std::string& name, const std::string& password) {
    if (name.empty()) {
        return false;
    }
    {
        WriterLock lock(m_lock);
        // emplace fails on an existing name and leaves that account's password and id untouched.
        if (!m_accounts.emplace(name, UserAccount{password, SequenceId()}).second) {
            return false;
        }
    }
    Save();
    return true;
}

bool AccountStore::RemoveUser(const std::string& name) {
    {
        WriterLock lock(m_lock);
        const auto found = m_accounts.find(name);
        if (found == m_accounts.end()) {
            return false;
        }
        // The id is read before the erase, because the erase invalidates `found`.
        const uint32_t accountId = found->second.id.GetId();
        m_accounts.erase(found);
        // Its rights can never be reached again (a new account of that name gets a new id).
        std::erase_if(m_accessList,
                      [accountId](const auto& entry) { return entry.first.first == accountId; });
    }
    Save();
    return true;
}

// Works through the public methods, and each of them locks and saves on its own. A list that adds
// or removes n accounts can therefore save up to n times, and other threads can see the steps in
// between. Example: with accounts {a, .anonymous} and names {a, b}, b is added with an empty
// password and then .anonymous is removed.
void AccountStore::SetUserList(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!name.empty()) {
            AddUser(name, std::string()); // an existing account is left alone
        }
    }
    std::vector<std::string> current;
    ListUserNames(current);
    for (const std::string& name : current) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            RemoveUser(name);
        }
    }
}

bool AccountStore::SetAccounts(const std::vector<std::pair<std::string, std::string>>& accounts) {
    std::map<std::string, std::string> wanted;
    for (const auto& [name, password] : accounts) {
        // Checked before any lock is taken or anything is changed, so a rejected call leaves the
        // store as it was.
        if (name.empty() || !wanted.emplace(name, password).second) {
            return false;
        }
    }
    bool changed = false;
    {
        WriterLock lock(m_lock);
        if (wanted.count(kAnonymousLoginId) == 0) {
            // operator[] creates the anonymous account with an empty password if it is missing,
            // and it is then kept through the loops below.
            wanted.emplace(kAnonymousLoginId, m_accounts[kAnonymousLoginId].password);
        }
        // The iterator advances either by ++ or by erase's return value, so it stays valid while
        // accounts are removed.
        for (auto account = m_accounts.begin(); account != m_accounts.end();) {
            if (wanted.count(account->first) != 0) {
                ++account;
                continue;
            }
            const uint32_t accountId = account->second.id.GetId();
            std::erase_if(m_accessList,
                          [accountId](const auto& entry) { return entry.first.first == accountId; });
            account = m_accounts.erase(account);
            changed = true;
        }
        for (auto& [name, password] : wanted) {
            // try_emplace keeps an existing account, with its id and its rights, when the name is
            // already present. For an existing account, only a different password counts as a
            // change.
            const auto [account, added] = m_accounts.try_emplace(name, UserAccount{password, SequenceId()});
            if (!added && account->second.password != password) {
                account->second.password = std::move(password);
                changed = true;
            }
            // A newly added account also counts, so a save follows any addition, removal or
            // password change.
            changed = changed || added;
        }
    }
    if (changed) {
        Save();
    }
    return true;
}

void AccountStore::ListUserNames(std::vector<std::string>& names) const {
    ReaderLock lock(m_lock);
    names.clear();
    names.reserve(m_accounts.size());
    for (const auto& entry : m_accounts) {
        names.push_back(entry.first);
    }
}

bool AccountStore::FindAccessKey(const std::string& account, const std::string& share, AccessKey& key,
                                 bool& isDirectory) const {
    // Callers hold m_lock, at least shared. isDirectory is written by GetMountIdentity, so it
    // means something only when the result is true.
    const auto found = m_accounts.find(account);
    uint32_t shareId = 0;
    if (found == m_accounts.end() || !m_mounts.GetMountIdentity(share, shareId, isDirectory)) {
        return false;
    }
    key = AccessKey(found->second.id.GetId(), shareId);
    return true;
}

bool AccountStore::GetAuthority(const std::string& account, const std::string& share,
                                AuthoritySet& rights) const {
    ReaderLock lock(m_lock);
    AccessKey key;
    bool isDirectory = false;
    if (!FindAccessKey(account, share, key, isDirectory)) {
        return false;
    }
    const auto stored = m_accessList.find(key);
    // A pair with no stored entry reads as kDefault, and the file-share rule is applied on top of
    // either value.
    const AuthoritySet value =
        stored != m_accessList.end() ? stored->second : AuthoritySet(AuthoritySet::kDefault);
    rights = ApplyFileShareRule(value, isDirectory);
    return true;
}

bool AccountStore::SetAuthority(const std::string& account, const std::string& share, AuthoritySet rights) {
    // A batch of one change always gives a result of one element, so front() is defined.
    return SetAuthorities({AuthorityChange{account, share, rights}}).front();
}

std::vector<bool> AccountStore::SetAuthorities(const std::vector<AuthorityChange>& changes) {
    std::vector<bool> stored;
    stored.reserve(changes.size());
    {
        WriterLock lock(m_lock);
        for (const AuthorityChange& change : changes) {
            AccessKey key;
            bool isDirectory = false;
            const bool found = FindAccessKey(change.account, change.share, key, isDirectory);
            if (found) {
                m_accessList.insert_or_assign(key, ApplyFileShareRule(change.rights, isDirectory));
            }
            stored.push_back(found);
        }
    }
    // Saves only when at least one change was stored, and only after the writer lock is released.
    if (std::find(stored.begin(), stored.end(), true) != stored.end()) {
        Save();
    }
    return stored;
}

bool AccountStore::CheckPassword(const std::string& name, const std::string& password) const {
    if (name.empty()) {
        return false;
    }
    ReaderLock lock(m_lock);
    const auto found = m_accounts.find(name);
    // Compares against the stored plain password. An unknown name gives false, the same as a wrong
    // password.
    return found != m_accounts.end() && found->second.password == password;
}

} // namespace Vuxo
