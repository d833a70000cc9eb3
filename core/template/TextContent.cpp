/*
 * Keeps a page's variables and row lists, and the one row a loop has made current, which lookups
 * search before the variables. The current row is a bare pointer into a list's stored rows or into
 * selected_, the copy that SelectRow has a source fill. So every step that copies, moves, grows or
 * drops rows first decides where that pointer must point afterwards. Lists backed by a source take
 * counts and lengths from it; lists of stored rows are walked.
 */
#include "core/template/TextContent.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Vuxo {

// A copy never points into the rows of the content it was copied from.
TextContent::TextContent(const TextContent& other) : variables_(other.variables_), lists_(other.lists_) {}

// The copied rows are new objects, so a current row of the other content would point into rows
// this content does not own; no row is current after.
TextContent& TextContent::operator=(const TextContent& other) {
    if (this != &other) {
        variables_ = other.variables_;
        lists_ = other.lists_;
        currentRow_ = nullptr;
    }
    return *this;
}

// Moving a map keeps its nodes, and a vector keeps its buffer, so the current row stays valid; only a row
// copied out of a source lives in the content itself and moves with it.
TextContent::TextContent(TextContent&& other) noexcept
    : variables_(std::move(other.variables_)), lists_(std::move(other.lists_)),
      currentRow_(std::exchange(other.currentRow_, nullptr)), selected_(std::move(other.selected_)) {
    if (currentRow_ == &other.selected_) {
        currentRow_ = &selected_;
    }
}

TextContent& TextContent::operator=(TextContent&& other) noexcept {
    if (this != &other) {
        variables_ = std::move(other.variables_);
        lists_ = std::move(other.lists_);
        selected_ = std::move(other.selected_);
        // The pointer is taken only after selected_ has moved, and the source content is left with
        // no current row.
        currentRow_ = std::exchange(other.currentRow_, nullptr);
        if (currentRow_ == &other.selected_) {
            currentRow_ = &selected_;
        }
    }
    return *this;
}

// Looks up by view first, so replacing a value builds no key string, and assign can reuse the
// value's buffer.
void TextContent::SetValue(std::string_view name, std::string_view value) {
    auto it = variables_.find(name);
    if (it != variables_.end()) {
        it->second.assign(value);
    } else {
        variables_.emplace(std::string(name), std::string(value));
    }
}

void TextContent::AddRow(std::string_view listName, Row row) {
    auto it = lists_.find(listName);
    if (it == lists_.end()) {
        it = lists_.emplace(std::string(listName), List()).first;
    }
    // Adding a row ends any source the list had; from now on its count comes from the stored rows.
    it->second.source = nullptr;
    // A push may move the rows; a row made current by a caller must not dangle.
    RowList& rows = it->second.rows;
    // std::less gives an order even between pointers into different buffers, where a plain < does
    // not, so this tells whether the current row lies in this list's buffer.
    const std::less<const Row*> before;
    const bool currentInThisList = currentRow_ != nullptr && !rows.empty() &&
                                   !before(currentRow_, rows.data()) &&
                                   before(currentRow_, rows.data() + rows.size());
    // Kept as an index because push_back may reallocate; for example, a current row at
    // rows.data()+2 becomes &rows[2] in the new buffer.
    const std::size_t currentIndex = currentInThisList ? std::size_t(currentRow_ - rows.data()) : 0;
    rows.push_back(std::move(row));
    if (currentInThisList) {
        currentRow_ = &rows[currentIndex];
    }
}

void TextContent::SetRowSource(std::string_view listName, RowSource& source) {
    auto it = lists_.find(listName);
    if (it == lists_.end()) {
        it = lists_.emplace(std::string(listName), List()).first;
    }
    const RowList& rows = it->second.rows;
    const std::less<const Row*> before;
    if (currentRow_ != nullptr && !rows.empty() && !before(currentRow_, rows.data()) &&
        before(currentRow_, rows.data() + rows.size())) {
        currentRow_ = nullptr; // its row goes now
    }
    // A fresh vector rather than clear, so the rows' memory goes with them.
    it->second.rows = RowList();
    it->second.source = &source;
}

int TextContent::RowCount(std::string_view listName) const {
    const List* list = FindList(listName);
    return list ? static_cast<int>(list->Count()) : 0;
}

bool TextContent::SelectRow(std::string_view listName, int index) {
    const List* list = FindList(listName);
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->Count()) {
        currentRow_ = nullptr;
        return false;
    }
    if (list->source != nullptr) {
        // The source refills the one selected_ row each time, so through Slot it can reuse the
        // strings already there.
        list->source->FillRow(static_cast<std::size_t>(index), selected_);
        currentRow_ = &selected_;
    } else {
        currentRow_ = &list->rows[static_cast<std::size_t>(index)];
    }
    return true;
}

bool TextContent::GetValue(std::string_view name, std::string& value) const {
    const std::string* found = FindValue(name);
    if (found == nullptr) {
        return false;
    }
    value = *found;
    return true;
}

const std::string* TextContent::FindValue(std::string_view name) const {
    // A row's value hides a variable of the same name.
    const std::string* value = FindInCurrentRow(name);
    return value != nullptr ? value : FindVariable(name);
}

const std::string* TextContent::FindInCurrentRow(std::string_view name) const {
    if (currentRow_ == nullptr) {
        return nullptr;
    }
    const auto it = currentRow_->find(name);
    return it != currentRow_->end() ? &it->second : nullptr;
}

const std::string* TextContent::FindVariable(std::string_view name) const {
    auto it = variables_.find(name);
    return it != variables_.end() ? &it->second : nullptr;
}

const TextContent::List* TextContent::FindList(std::string_view listName) const {
    auto it = lists_.find(listName);
    return it != lists_.end() ? &it->second : nullptr;
}

size_t TextContent::LongestValue(std::string_view listName, std::string_view name) const {
    const List* list = FindList(listName);
    if (list == nullptr) {
        return 0;
    }
    // A source reports its longest value itself, so none of its rows are made.
    if (list->source != nullptr) {
        return list->source->LongestValue(name);
    }
    size_t longest = 0;
    for (const Row& row : list->rows) {
        const auto found = row.find(name);
        if (found != row.end()) {
            longest = std::max(longest, found->second.size());
        }
    }
    return longest;
}

uint64_t TextContent::TotalLength(std::string_view listName, std::string_view name, size_t missing) const {
    const List* list = FindList(listName);
    if (list == nullptr) {
        return 0;
    }
    const uint64_t rows = list->Count();
    if (list->source != nullptr) {
        // A row writes its value or the missing text, so at most the larger of the two, and at most both.
        const uint64_t longest = std::max<uint64_t>(missing, list->source->LongestValue(name));
        return std::min(rows * longest, rows * missing + list->source->TotalLength(name));
    }
    uint64_t total = 0;
    for (const Row& row : list->rows) {
        const auto found = row.find(name);
        // Exact for stored rows: each counts its value's length or the missing bytes.
        total += found != row.end() ? found->second.size() : missing;
    }
    return total;
}

} // namespace Vuxo
