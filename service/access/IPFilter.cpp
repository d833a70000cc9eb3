/*
 * Keeps ordered allow/ban rules in m_rules for IsIPAllowed and mirrors them into the configuration
 * list ipFilterTable as "pattern:allow" or "pattern:ban" items. Writers validate and trim patterns
 * first. They change and format the table under the writer lock, write the list under m_storeLock,
 * and save with no filter lock held. ReloadIPFilterRules goes the other way, parsing the list back
 * into the table.
 */
#include "service/access/IPFilter.h"

#include "core/text/StringHelpers.h"
#include "service/access/MatchWildcard.h"

#include <algorithm>

namespace Vuxo {

namespace {

constexpr std::string_view kPatternTrimSet = "\r\n\t ";
constexpr std::string_view kAllow = "allow";
constexpr std::string_view kBan = "ban";

std::string TrimmedPattern(std::string pattern) {
    Trim(pattern, kPatternTrimSet);
    return pattern;
}

// "a.b.c.d", each a decimal from 0 to 255: an address the rules can be matched against.
bool IsDottedAddress(std::string_view address) {
    int parts = 0;
    size_t start = 0;
    for (;;) {
        // find gives npos after the last dot, and min turns that into the text's end, so the last
        // part is read like the others.
        const size_t dot = std::min(address.find('.', start), address.size());
        const std::string_view part = address.substr(start, dot - start);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        if (dot == address.size()) {
            return parts == 4;
        }
        start = dot + 1;
    }
}

} // namespace

bool ValidateIPPattern(std::string pattern) {
    Trim(pattern, kPatternTrimSet);
    // The checks run after trimming, so " 10.*.*.* " with outer blanks passes.
    if (pattern.empty() || pattern.front() == '.' || pattern.back() == '.') {
        return false;
    }
    const bool allowedCharacters = std::all_of(pattern.begin(), pattern.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '*';
    });
    return allowedCharacters && std::count(pattern.begin(), pattern.end(), '.') == 3;
}

bool ParseIPFilterEntry(std::string_view text, IPFilterRule& rule) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view decision = text.substr(colon + 1);
    if (decision != kAllow && decision != kBan) {
        return false; // also when a second ":" follows
    }
    rule.allow = decision == kAllow;
    rule.pattern = TrimmedPattern(std::string(text.substr(0, colon)));
    return true;
}

std::string FormatIPFilterEntry(const IPFilterRule& rule) {
    return rule.pattern + ":" + std::string(rule.allow ? kAllow : kBan);
}

IPFilter::IPFilter(QuilloConfig& config) : m_config(config) {}

bool IPFilter::IsIPAllowed(const std::string& address) const {
    ReaderLock lock(m_lock);
    if (!IsDottedAddress(address)) {
        // No rule can say whose it is: where any address is banned, it may be one of those.
        return std::none_of(m_rules.begin(), m_rules.end(),
                            [](const IPFilterRule& rule) { return !rule.allow; });
    }
    // The first match decides, so a rule that AddIPFilterRule puts at the front overrides later
    // rules for the addresses it matches.
    for (const IPFilterRule& rule : m_rules) {
        if (MatchWildcard(rule.pattern, address)) {
            return rule.allow;
        }
    }
    return true;
}

bool IPFilter::AddIPFilterRule(bool allow, const std::string& pattern) {
    if (!ValidateIPPattern(pattern)) {
        return false;
    }
    IPFilterRule rule{allow, TrimmedPattern(pattern)};
    {
        MutexLock storeLock(m_storeLock);
        std::vector<std::string> items;
        {
            WriterLock lock(m_lock);
            // The comparison uses the trimmed pattern, so a duplicate differing only in outer
            // blanks is found and returns true with nothing stored or saved.
            if (std::find(m_rules.begin(), m_rules.end(), rule) != m_rules.end()) {
                return true;
            }
            m_rules.insert(m_rules.begin(), std::move(rule));
            // Formatting under the table's lock makes the items match exactly this table. Keeping
            // m_storeLock through StoreItems stops a later writer's items from landing before
            // these.
            items = FormatRulesLocked();
        }
        StoreItems(std::move(items));
    }
    m_config.Save();
    return true;
}

void IPFilter::GetIPFilterRules(std::vector<IPFilterRule>& rules) const {
    ReaderLock lock(m_lock);
    rules = m_rules;
}

bool IPFilter::SetIPFilterRules(const std::vector<IPFilterRule>& rules) {
    std::vector<IPFilterRule> trimmed;
    trimmed.reserve(rules.size());
    for (const IPFilterRule& rule : rules) {
        // Every pattern is checked before the table is touched, so one bad rule leaves both the
        // table and the list as they were.
        if (!ValidateIPPattern(rule.pattern)) {
            return false;
        }
        trimmed.push_back({rule.allow, TrimmedPattern(rule.pattern)});
    }
    {
        MutexLock storeLock(m_storeLock);
        std::vector<std::string> items;
        {
            WriterLock lock(m_lock);
            m_rules = std::move(trimmed);
            items = FormatRulesLocked();
        }
        StoreItems(std::move(items));
    }
    m_config.Save();
    return true;
}

void IPFilter::ReloadIPFilterRules() {
    std::vector<std::string> items;
    {
        MutexLock listLock(m_config.GetListLock());
        items = m_config.ipFilterTable;
    }
    std::vector<IPFilterRule> rules;
    rules.reserve(items.size());
    // Items that fail to parse are left out of the table, but the list is not rewritten here, so
    // they stay in the configuration until the next store.
    for (const std::string& item : items) {
        IPFilterRule rule;
        if (ParseIPFilterEntry(item, rule)) {
            rules.push_back(std::move(rule));
        }
    }
    WriterLock lock(m_lock);
    m_rules = std::move(rules);
}

std::vector<std::string> IPFilter::FormatRulesLocked() const {
    std::vector<std::string> items;
    items.reserve(m_rules.size());
    for (const IPFilterRule& rule : m_rules) {
        items.push_back(FormatIPFilterEntry(rule));
    }
    return items;
}

void IPFilter::StoreItems(std::vector<std::string> items) {
    MutexLock listLock(m_config.GetListLock());
    m_config.ipFilterTable = std::move(items);
}

} // namespace Vuxo
