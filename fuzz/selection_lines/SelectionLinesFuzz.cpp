// The "selectedFiles" list that a plug-in reads: the split never gives an empty entry, nor more entries
// than line ends; every entry that the plug-ins take stays below the page's folder (no NUL, not
// absolute, no empty, "." or ".." segment, at most one trailing "/").
#include "core/text/FormLines.h"
#include "plugin/sdk/SelectionLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckSafe(std::string_view name) {
    Require(!name.empty() && name.front() != '/' && name.find('\0') == std::string_view::npos);
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view segment = name.substr(start, end - start);
        Require(!segment.empty() && segment != "." && segment != "..");
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries;
    Vuxo::SplitFormLines(entries, text);
    const size_t lineEnds = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
    Require(entries.size() <= lineEnds);
    for (const std::string& entry : entries) {
        Require(!entry.empty() && entry.size() <= text.size());
        if (Vuxo::IsSafeSelectionName(entry)) {
            CheckSafe(entry);
        }
    }
    // The input as one name, as a plug-in would meet a single line.
    if (Vuxo::IsSafeSelectionName(text)) {
        CheckSafe(text);
    }
    return 0;
}
