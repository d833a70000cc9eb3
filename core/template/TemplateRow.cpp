/*
 * Slot's rare path, which names or adds a pair, and the rebuild of the row's name bits.
 */
#include "core/template/TemplateRow.h"

namespace Vuxo {

void TemplateRow::Rename(size_t index, std::string_view name) {
    if (index >= m_values.size()) {
        m_values.resize(index + 1);
    }
    m_values[index].first.assign(name);
    NoteNames();
}

void TemplateRow::NoteNames() {
    // Starts from zero so that a renamed pair's old bit goes.
    m_names = 0;
    for (const value_type& pair : m_values) {
        m_names |= NameBit(pair.first);
    }
}

} // namespace Vuxo
