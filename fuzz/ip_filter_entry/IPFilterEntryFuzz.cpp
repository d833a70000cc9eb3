// IP-filter entries as mount.ini stores them and the patterns they hold: an entry that parses formats
// back to an entry that parses to the same rule; a valid pattern is digits, "*" and three inner dots; the
// wildcard test matches a text without wildcards only to itself, "?" any one byte and "*" any non-empty
// run, whatever the bytes.
#include "service/access/IPFilter.h"
#include "service/access/MatchWildcard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckEntry(std::string_view text) {
    Vuxo::IPFilterRule rule;
    if (!Vuxo::ParseIPFilterEntry(text, rule)) {
        return;
    }
    Require(rule.pattern.find(':') == std::string::npos);
    const std::string formatted = Vuxo::FormatIPFilterEntry(rule);
    Vuxo::IPFilterRule again;
    Require(Vuxo::ParseIPFilterEntry(formatted, again) && again == rule);
    if (Vuxo::ValidateIPPattern(rule.pattern)) {
        Require(!rule.pattern.empty() && rule.pattern.front() != '.' && rule.pattern.back() != '.');
        Require(rule.pattern.find_first_not_of("0123456789.*") == std::string::npos);
    }
}

void CheckMatch(std::string_view pattern, std::string_view text) {
    const bool matched = Vuxo::MatchWildcard(pattern, text);
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        Require(matched == (pattern == text));
    }
    if (text.find_first_of("*?") == std::string_view::npos) {
        Require(Vuxo::MatchWildcard(text, text));
    }
    Require(Vuxo::MatchWildcard(std::string(text.size(), '?'), text));
    Require(Vuxo::MatchWildcard("*", text) == !text.empty());
    Require(!Vuxo::MatchWildcard(std::string(text.size() + 1, '?'), text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An entry, then after a NUL the address it is matched against.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view entry = input.substr(0, split);
    const std::string_view address =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    CheckEntry(entry);
    Vuxo::IPFilterRule rule;
    CheckMatch(Vuxo::ParseIPFilterEntry(entry, rule) ? std::string_view(rule.pattern) : entry, address);
    return 0;
}
