// One row of a list in a TextContent: a handful of name/value pairs (names with "$"). A page may hold
// thousands of rows of four or five values each, so they sit in one small vector looked through in
// order, rather than in a tree of separately allocated nodes. The first value given for a name stays,
// as in a map. A page looks up in every row names that no row has (its variables), so the row keeps a
// bit for each of its names and a name whose bit is not set is not looked for.
// Owned by its TextContent; no lock.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vuxo {

class TemplateRow {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;

    TemplateRow() = default;
    TemplateRow(std::initializer_list<std::pair<const std::string, std::string>> values) {
        m_values.reserve(values.size());
        for (const auto& [name, value] : values) {
            emplace(name, value);
        }
    }

    // Adds the pair unless the name is already there; the pair found or added, and whether it was added.
    std::pair<const_iterator, bool> emplace(std::string_view name, std::string value) {
        const const_iterator found = find(name);
        if (found != end()) {
            return {found, false};
        }
        m_values.emplace_back(std::string(name), std::move(value));
        m_names |= NameBit(name);
        return {std::prev(m_values.cend()), true};
    }

    const_iterator find(std::string_view name) const {
        if ((m_names & NameBit(name)) == 0) {
            return m_values.cend();
        }
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
            if (SameName(it->first, name)) {
                return it;
            }
        }
        return m_values.cend();
    }
    // Whether a name whose NameBit this is may be in the row; false: it is not.
    bool MayHold(uint64_t nameBit) const { return (m_names & nameBit) != 0; }
    // One of 64 bits for a name, from its length and last byte (names begin alike, with "$").
    static uint64_t NameBit(std::string_view name) {
        const unsigned last = name.empty() ? 0u : static_cast<unsigned char>(name.back());
        return uint64_t{1} << ((name.size() * 7 + last) % 64);
    }

    // The value of the pair at `index` when that pair has the name, else null.
    const std::string* ValueAt(size_t index, std::string_view name) const {
        return index < m_values.size() && SameName(m_values[index].first, name) ? &m_values[index].second
                                                                                : nullptr;
    }
    // The same, trying the pair at `hint` first and leaving there the index of the pair found: the rows
    // of one list mostly hold their names in the same order.
    const_iterator find(std::string_view name, size_t& hint) const {
        if (hint < m_values.size() && SameName(m_values[hint].first, name)) {
            return m_values.cbegin() + static_cast<std::ptrdiff_t>(hint);
        }
        const const_iterator found = find(name);
        if (found != m_values.cend()) {
            hint = static_cast<size_t>(found - m_values.cbegin());
        }
        return found;
    }

    void reserve(size_t count) { m_values.reserve(count); }

    // For a row made again and again in place (a RowSource's): the value of the pair at `index`, named
    // `name`, keeping the storage of what was there, so that filling the row allocates nothing once its
    // strings have grown. Pairs up to `index` are made as needed; the caller keeps names distinct.
    std::string& Slot(size_t index, std::string_view name) {
        if (index >= m_values.size() || !SameName(m_values[index].first, name)) {
            Rename(index, name);
        }
        return m_values[index].second;
    }
    // Drops the pairs from `count` on.
    void Truncate(size_t count) {
        if (count < m_values.size()) {
            m_values.resize(count);
            NoteNames();
        }
    }

    const_iterator begin() const { return m_values.cbegin(); }
    const_iterator end() const { return m_values.cend(); }
    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }

private:
    // Names are a few bytes that mostly differ in length: compared here a word at a time rather than
    // through the library's memcmp, as a page compares them for every value it writes.
    static bool SameName(std::string_view a, std::string_view b) {
        const size_t size = a.size();
        if (size != b.size()) {
            return false;
        }
        if (size >= 4 && size <= 8) {
            return Word<uint32_t>(a, 0) == Word<uint32_t>(b, 0) &&
                   Word<uint32_t>(a, size - 4) == Word<uint32_t>(b, size - 4);
        }
        if (size >= 8 && size <= 16) {
            return Word<uint64_t>(a, 0) == Word<uint64_t>(b, 0) &&
                   Word<uint64_t>(a, size - 8) == Word<uint64_t>(b, size - 8);
        }
        return a == b;
    }
    template <typename Unsigned> static Unsigned Word(std::string_view text, size_t offset) {
        Unsigned word;
        std::memcpy(&word, text.data() + offset, sizeof word);
        return word;
    }
    // Slot's pair at `index` made, or renamed (TemplateRow.cpp: the rare case, kept out of Slot).
    void Rename(size_t index, std::string_view name);

    void NoteNames();

    std::vector<value_type> m_values;
    uint64_t m_names = 0; // NameBit of every name in m_values
};

} // namespace Vuxo
