/*
 * Tests IPFilter and its helpers. It covers pattern validation, the "pattern:allow" /
 * "pattern:ban" entry format, the rule that the first matching rule decides, and trimming before a
 * pattern is stored. It also covers added rules going in front once each, and a set of rules being
 * applied whole or not at all. ReloadIPFilterRules must read the configuration and skip bad items.
 * Lookups must keep working while a save holds the configuration's list lock. ConfigFolder
 * supplies the configuration and reads back what was saved under "ipFilterTable".
 */
#include "service/access/IPFilter.h"

#include "fixtures/support/ConfigFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace Vuxo {
namespace {

using Fixtures::ConfigFolder;

// The first field of the rule is the allow flag and the second is the pattern.
IPFilterRule Allow(const std::string& pattern) {
    return {true, pattern};
}
IPFilterRule Ban(const std::string& pattern) {
    return {false, pattern};
}

TEST(IPFilterTest, ValidatesPatternsAndReadsEntries) {
    // A valid pattern has four dot-separated fields, each digits or "*". An empty field ("1..2.3")
    // passes, and whitespace around the whole pattern is ignored.
    for (const std::string valid : {"192.168.0.*", "10.*.*.*", "1..2.3", " 10.0.0.5", "\t*.*.*.*\r\n"}) {
        EXPECT_TRUE(ValidateIPPattern(valid)) << valid;
    }
    for (const std::string invalid : {"*", "192.168.0", "192.168.0.1.", ".1.2.3", "192.168.?.1", "a.b.c.d",
                                      "", "  ", "1.2.3.4.5", "1.2 .3.4", "1.2.3.4:80"}) {
        EXPECT_FALSE(ValidateIPPattern(invalid)) << invalid;
    }
    IPFilterRule rule;
    // The action must be exactly "allow" or "ban" with nothing after it. Spaces around the pattern
    // are trimmed.
    ASSERT_TRUE(ParseIPFilterEntry("192.168.0.*:allow", rule));
    EXPECT_EQ(rule, Allow("192.168.0.*"));
    ASSERT_TRUE(ParseIPFilterEntry(" 10.0.0.6 :ban", rule));
    EXPECT_EQ(rule, Ban("10.0.0.6"));
    for (const char* bad : {"10.0.0.5:Ban", "10.0.0.5:ban:x", "10.0.0.5", "10.0.0.5:", "10.0.0.5:allow "}) {
        EXPECT_FALSE(ParseIPFilterEntry(bad, rule)) << bad;
    }
    EXPECT_EQ(FormatIPFilterEntry(Ban("10.0.0.5")), "10.0.0.5:ban");
}

TEST(IPFilterTest, FirstMatchingRuleDecidesAndUnmatchedAddressesAreAllowed) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    EXPECT_TRUE(filter.IsIPAllowed("10.0.0.1")); // empty table

    ASSERT_TRUE(filter.SetIPFilterRules({Ban("192.168.0.5"), Allow("192.168.0.*")}));
    EXPECT_FALSE(filter.IsIPAllowed("192.168.0.5"));
    EXPECT_TRUE(filter.IsIPAllowed("192.168.0.6"));
    EXPECT_TRUE(filter.IsIPAllowed("10.0.0.1"));

    // Swapping the order swaps the outcome: the ban-everything rule now comes first and wins.
    ASSERT_TRUE(filter.SetIPFilterRules({Ban("*.*.*.*"), Allow("127.0.0.1")}));
    EXPECT_FALSE(filter.IsIPAllowed("127.0.0.1"));

    ASSERT_TRUE(filter.SetIPFilterRules({Allow("127.0.0.1"), Ban("*.*.*.*")}));
    EXPECT_TRUE(filter.IsIPAllowed("127.0.0.1"));
    EXPECT_FALSE(filter.IsIPAllowed("127.0.0.2"));
    EXPECT_EQ(setup.Saved("ipFilterTable"), (std::vector<std::string>{"127.0.0.1:allow", "*.*.*.*:ban"}));
}

TEST(IPFilterTest, AnAddressNoRuleCanPlaceIsRefusedWhileAnyRuleBans) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    ASSERT_TRUE(filter.SetIPFilterRules({Allow("10.*.*.*")}));
    // An address no rule can match is allowed while no rule bans anything.
    EXPECT_TRUE(filter.IsIPAllowed("")) << "nothing is banned";
    ASSERT_TRUE(filter.SetIPFilterRules({Ban("10.0.0.5"), Allow("*.*.*.*")}));
    // Once a ban exists, each of these addresses is refused, even though the allow "*.*.*.*"
    // follows.
    for (const char* unplaced : {"", "10.0.0", "10.0.0.256", "a.b.c.d", "10.0.0.5.1"}) {
        EXPECT_FALSE(filter.IsIPAllowed(unplaced)) << unplaced;
    }
    EXPECT_TRUE(filter.IsIPAllowed("10.0.0.6"));
}

TEST(IPFilterTest, TrimmedPatternsAreTheOnesStoredAndMatched) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    ASSERT_TRUE(filter.AddIPFilterRule(false, " 10.0.0.5"));
    EXPECT_FALSE(filter.IsIPAllowed("10.0.0.5"));
    ASSERT_TRUE(filter.SetIPFilterRules({Ban("\t10.0.0.6\r\n"), Ban("10.0.0.7 ")}));
    EXPECT_FALSE(filter.IsIPAllowed("10.0.0.6"));
    EXPECT_FALSE(filter.IsIPAllowed("10.0.0.7"));
    std::vector<IPFilterRule> rules;
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(rules, (std::vector<IPFilterRule>{Ban("10.0.0.6"), Ban("10.0.0.7")}));
    EXPECT_EQ(setup.Saved("ipFilterTable"), (std::vector<std::string>{"10.0.0.6:ban", "10.0.0.7:ban"}));
}

TEST(IPFilterTest, AddedRulesGoInFrontOnceEach) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    ASSERT_TRUE(filter.AddIPFilterRule(false, "10.0.0.5"));
    ASSERT_TRUE(filter.AddIPFilterRule(false, "10.0.0.5"));
    // Duplicates are compared after trimming, so all three calls leave one rule.
    ASSERT_TRUE(filter.AddIPFilterRule(false, " 10.0.0.5 ")); // the same rule once trimmed
    std::vector<IPFilterRule> rules;
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(rules, std::vector<IPFilterRule>{Ban("10.0.0.5")});
    EXPECT_FALSE(filter.IsIPAllowed("10.0.0.5"));

    // An allow for the same pattern is a different rule. It goes in front, so it now decides.
    ASSERT_TRUE(filter.AddIPFilterRule(true, "10.0.0.5"));
    EXPECT_TRUE(filter.IsIPAllowed("10.0.0.5"));
    EXPECT_EQ(setup.Saved("ipFilterTable"), (std::vector<std::string>{"10.0.0.5:allow", "10.0.0.5:ban"}));

    // An invalid pattern is refused and the two rules stay.
    EXPECT_FALSE(filter.AddIPFilterRule(false, "10.0.0"));
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(rules.size(), 2u);
}

TEST(IPFilterTest, OneInvalidPatternAmongTenChangesNothing) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    ASSERT_TRUE(filter.SetIPFilterRules({Ban("10.0.0.1")}));
    const std::string before = Fixtures::ReadFile(setup.IniPath());
    std::vector<IPFilterRule> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(Allow("10.0.1." + std::to_string(i)));
    }
    // Only the seventh pattern is invalid. Even so, the whole set is refused, and neither the
    // rules in memory nor the ini file change.
    ten[6].pattern = "10.0.1";
    EXPECT_FALSE(filter.SetIPFilterRules(ten));
    std::vector<IPFilterRule> rules;
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(rules, std::vector<IPFilterRule>{Ban("10.0.0.1")});
    EXPECT_EQ(Fixtures::ReadFile(setup.IniPath()), before);
}

TEST(IPFilterTest, ReloadReadsTheConfigurationAndSkipsBadItemsSilently) {
    ConfigFolder setup({
        "ipFilterTable+=192.168.0.5:ban",
        "ipFilterTable+=10.0.0.5:Ban",
        "ipFilterTable+=10.0.0.5:ban:x",
        "ipFilterTable+=192.168.0.*:allow",
        "ipFilterTable+=garbage",
    });
    IPFilter filter(setup.Config());
    // The constructor reads nothing. Rules come from the configuration only on
    // ReloadIPFilterRules.
    EXPECT_TRUE(filter.IsIPAllowed("192.168.0.5")); // empty until reloaded
    filter.ReloadIPFilterRules();
    std::vector<IPFilterRule> rules;
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(rules, (std::vector<IPFilterRule>{Ban("192.168.0.5"), Allow("192.168.0.*")}));
    EXPECT_FALSE(filter.IsIPAllowed("192.168.0.5"));
    EXPECT_TRUE(filter.IsIPAllowed("10.0.0.5"));
    // A reload saves nothing; the next store writes the table without the bad items.
    EXPECT_EQ(setup.Saved("ipFilterTable").size(), 5u);
    // Storing writes the new rule in front and leaves out the three skipped items.
    ASSERT_TRUE(filter.AddIPFilterRule(false, "1.2.3.4"));
    EXPECT_EQ(setup.Saved("ipFilterTable"),
              (std::vector<std::string>{"1.2.3.4:ban", "192.168.0.5:ban", "192.168.0.*:allow"}));

    // A configuration read back from disk yields the same rules.
    auto reopened = setup.Reopen();
    IPFilter again(*reopened);
    again.ReloadIPFilterRules();
    std::vector<IPFilterRule> reloaded;
    again.GetIPFilterRules(reloaded);
    filter.GetIPFilterRules(rules);
    EXPECT_EQ(reloaded, rules);
}

TEST(IPFilterTest, RequestsDoNotWaitForAConfigurationSaveInProgress) {
    ConfigFolder setup;
    IPFilter filter(setup.Config());
    std::thread adder;
    {
        // A save holds the list lock during its disk write; here it is held until the rule is in memory.
        MutexLock saving(setup.Config().GetListLock());
        adder = std::thread([&] { filter.AddIPFilterRule(false, "10.9.9.9"); });
        // If IsIPAllowed waited on the list lock, this loop would never end. It ends once the
        // added rule is in memory, while the lock is still held.
        while (filter.IsIPAllowed("10.9.9.9")) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(filter.IsIPAllowed("10.9.9.8"));
    }
    // Joined after the lock is dropped, so the adder's save can finish.
    adder.join();
    EXPECT_EQ(setup.Saved("ipFilterTable"), std::vector<std::string>{"10.9.9.9:ban"});
}

} // namespace
} // namespace Vuxo
