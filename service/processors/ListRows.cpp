/*
 * Fills the rows of a folder page's entry table one at a time from a ListEntryList, and tells the
 * template the longest and the total length each value can reach before the page renders. FillRow
 * reuses the row's slots, clearing each before appending to it, and cuts the row to four or five
 * values. Dates go through a small memo, so repeated times are formatted once.
 */
#include "service/processors/ListRows.h"

#include "core/text/TextEscaping.h"
#include "core/text/UrlCoding.h"
#include "service/processors/ListFormats.h"

namespace Vuxo {

namespace {

// The longest texts a row can hold, for the page's cost: an escaped byte takes up to six ("&quot;"), an
// encoded one three; a date, a size and a flag have fixed bounds.
constexpr size_t kEscapedByte = 6;
constexpr size_t kEncodedByte = 3;
constexpr size_t kLongestDate = 32;
constexpr size_t kLongestSize = 27; // "-9,223,372,036,854,775,808"

} // namespace

const std::string& ListRows::DateOf(int64_t lastWriteTime) {
    // The slot is the time modulo 64, so a time of 130 lands in slot 2; the unsigned cast keeps a
    // negative time's index in range, and a collision just overwrites the slot.
    DateMemo& slot = m_dates[static_cast<uint64_t>(lastWriteTime) % kDateMemoSize];
    // `set` is needed because an unused slot holds time 0 with empty text, which a real time of 0
    // would otherwise match.
    if (!slot.set || slot.time != lastWriteTime) {
        slot.text = FormatFileTime(lastWriteTime);
        slot.time = lastWriteTime;
        slot.set = true;
    }
    return slot.text;
}

void ListRows::FillRow(size_t index, TemplateRow& row) {
    const ListEntry entry = m_entries.GetEntry(index);
    const bool folder = entry.kind == ListEntry::kFolder;
    std::string& name = row.Slot(0, "$name");
    name.clear();
    AppendEscapedMarkup(name, entry.name);
    std::string& link = row.Slot(1, "$link");
    link.clear();
    AppendUrlEncoded(link, entry.name);
    if (folder) {
        link.push_back('/');
    }
    row.Slot(2, "$date") = DateOf(entry.lastWriteTime);
    std::string& size = row.Slot(3, "$size");
    size.clear();
    if (folder) {
        row.Slot(4, "$is_folder").assign(1, '1'); // a file's row has none
        row.Truncate(5);
    } else {
        AppendNumberWithCommas(size, entry.size);
        // Cutting to four drops a $is_folder left in slot 4 by an earlier folder row.
        row.Truncate(4);
    }
}

size_t ListRows::LongestValue(std::string_view name) const {
    const size_t longestName = m_entries.GetLongestName();
    if (name == "$name") {
        // Every byte counted as escaped to six, so a 10-byte longest name gives 60.
        return longestName * kEscapedByte;
    }
    if (name == "$link") {
        // The 1 is the "/" after a folder's link.
        return longestName * kEncodedByte + 1;
    }
    if (name == "$date") {
        return kLongestDate;
    }
    if (name == "$size") {
        return kLongestSize;
    }
    return name == "$is_folder" ? 1 : 0;
}

uint64_t ListRows::TotalLength(std::string_view name) const {
    if (name == "$name") {
        return m_entries.GetNameBytes() * kEscapedByte;
    }
    if (name == "$link") {
        // One byte per row for the folder "/", counted for every row, files too.
        return m_entries.GetNameBytes() * kEncodedByte + RowCount();
    }
    return RowSource::TotalLength(name);
}

} // namespace Vuxo
