// IPFilter: the ordered allow/ban rules over client addresses; the first rule whose pattern matches the
// address decides, and an address no rule matches is allowed. The server object owns the one filter over
// its configuration; the dispatcher asks IsIPAllowed on connection threads, the shell edits the rules and
// the disconnect command adds ban rules on the GUI thread. Persisted as the configuration list
// `ipFilterTable`, one "pattern:allow" or "pattern:ban" item per rule, in rule order.
//
// Locking: one reader-writer lock guards the rule table, which every connection reads and only the shell
// and the disconnect command change. It is never held while the configuration list is written or the file
// saved (a save holds the list lock during its disk write), so requests never wait for the disk. A second
// lock only keeps the writers of `ipFilterTable` in order; it is taken before the table's lock.
#pragma once

#include "core/platform/sync/Mutex.h"
#include "service/config/QuilloConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace Vuxo {

struct IPFilterRule {
    bool allow = false;  // true allow, false ban
    std::string pattern; // a dotted IPv4 address whose parts may hold "*"
    friend bool operator==(const IPFilterRule&, const IPFilterRule&) = default;
};

// True when the pattern, trimmed of CR, LF, tab and blank, is not empty, neither begins nor ends with ".",
// holds only digits, "." and "*", and holds exactly three ".". "10.*.*.*" and "1..2.3" are valid; "*",
// "192.168.0" and "a.b.c.d" are not.
bool ValidateIPPattern(std::string pattern);

// One `ipFilterTable` item: "<pattern>:allow" or "<pattern>:ban". False for any other form (a second ":",
// "Ban"); the pattern is trimmed but not validated.
bool ParseIPFilterEntry(std::string_view text, IPFilterRule& rule);
std::string FormatIPFilterEntry(const IPFilterRule& rule);

class IPFilter {
public:
    // Starts empty; ReloadIPFilterRules fills it (the server object's resource reload does).
    explicit IPFilter(QuilloConfig& config = QuilloConfig::GetInstance());
    IPFilter(const IPFilter&) = delete;
    IPFilter& operator=(const IPFilter&) = delete;

    // The decision of the first matching rule; true when none matches. An address that is not a dotted
    // IPv4 address is refused while any rule bans.
    bool IsIPAllowed(const std::string& address) const;
    // False for an invalid pattern. Otherwise puts the rule (its pattern trimmed) at the front unless the
    // same rule already exists, stores the table and saves; true in both cases.
    bool AddIPFilterRule(bool allow, const std::string& pattern);
    // `rules` := a copy of the table.
    void GetIPFilterRules(std::vector<IPFilterRule>& rules) const;
    // False and no change when any pattern is invalid; else the table := the rules (patterns trimmed) in
    // the given order, stored and saved.
    bool SetIPFilterRules(const std::vector<IPFilterRule>& rules);
    // The table := the items of `ipFilterTable` that read well, in order; nothing is validated or saved.
    void ReloadIPFilterRules();

private:
    // Writes `items` into `ipFilterTable`.
    void StoreItems(std::vector<std::string> items) REQUIRES(m_storeLock) EXCLUDES(m_lock);
    // The text form of the table.
    std::vector<std::string> FormatRulesLocked() const REQUIRES_SHARED(m_lock);

    QuilloConfig& m_config;
    Mutex m_storeLock ACQUIRED_BEFORE(m_lock, m_config.GetListLock());
    mutable SharedMutex m_lock;
    std::vector<IPFilterRule> m_rules GUARDED_BY(m_lock);
};

} // namespace Vuxo
