/*
 * Works out a template's render cost by walking its blocks: each block's Estimate returns a Cost,
 * ForBlock sets the context's current list around its body, and TextTemplate::Estimate turns the
 * root's Cost into the result. CostContext keeps each list and name's longest value and total
 * length once found. All sums and products stop at the largest uint64, so deep nesting counts as
 * too much instead of wrapping.
 */
#include "core/template/TemplateCost.h"

#include "core/template/TemplateBlocks.h"

#include <algorithm>
#include <limits>

namespace Vuxo {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

RenderBudget Max(const RenderBudget& a, const RenderBudget& b) {
    return {std::max(a.steps, b.steps), std::max(a.bytes, b.bytes)};
}

RenderBudget Min(const RenderBudget& a, const RenderBudget& b) {
    return {std::min(a.steps, b.steps), std::min(a.bytes, b.bytes)};
}

RenderBudget Times(std::uint64_t count, const RenderBudget& each) {
    return {SaturatingMultiply(count, each.steps), SaturatingMultiply(count, each.bytes)};
}

constexpr RenderBudget kOneStep{1, 0};

} // namespace

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    // Tests for overflow without overflowing: for b = 10, any a above kMost - 10 gives kMost.
    return a > kMost - b ? kMost : a + b;
}

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    // b = 0 skips the division; otherwise a product past kMost gives kMost, e.g. a = kMost / 2 + 1
    // and b = 2.
    return b != 0 && a > kMost / b ? kMost : a * b;
}

RenderBudget SaturatingAdd(const RenderBudget& a, const RenderBudget& b) {
    return {SaturatingAdd(a.steps, b.steps), SaturatingAdd(a.bytes, b.bytes)};
}

TextTemplate::Cost TextTemplate::Cost::Leaf(std::uint64_t bytes) {
    const RenderBudget one{1, bytes};
    // One step and the bytes count as worst, own and perRow; a leaf holds no loop and adds nothing
    // to allRows, which IdBlock sets itself.
    return {one, one, {0, 0}, one, 0};
}

std::size_t TextTemplate::CostContext::LongestValue(std::string_view name) {
    const std::string* variable = content_.FindVariable(name);
    std::size_t longest = variable != nullptr ? variable->size() : name.size();
    if (!list_.empty()) {
        // Inside a loop, the list's longest value for the name is asked of the content once per
        // list and name, then read from the map.
        auto [slot, added] = longest_.try_emplace({list_, name}, 0);
        if (added) {
            slot->second = content_.LongestValue(list_, name);
        }
        longest = std::max(longest, slot->second);
    } else if (const TextContent::Row* row = content_.CurrentRow()) {
        const auto found = row->find(name);
        longest = found != row->end() ? std::max(longest, found->second.size()) : longest;
    }
    return longest;
}

TextTemplate::Cost TextTemplate::TextBlock::Estimate(CostContext&) const {
    return Cost::Leaf(text_.size());
}

std::uint64_t TextTemplate::CostContext::TotalLength(std::string_view name) {
    auto [slot, added] = total_.try_emplace({list_, name}, 0);
    if (added) {
        // A row without the name writes the variable, or the name itself.
        const std::string* variable = content_.FindVariable(name);
        slot->second =
            content_.TotalLength(list_, name, variable != nullptr ? variable->size() : name.size());
    }
    return slot->second;
}

TextTemplate::Cost TextTemplate::IdBlock::Estimate(CostContext& context) const {
    Cost cost = Cost::Leaf(context.LongestValue(name_));
    // Inside a loop the long value may be in only some rows, so perRow spends just the step and
    // allRows carries the bytes.
    if (!context.List().empty()) {
        cost.perRow = kOneStep;
        cost.allRows = context.TotalLength(name_);
    }
    return cost;
}

TextTemplate::Cost TextTemplate::IfBlock::Estimate(CostContext& context) const {
    const Cost none;
    const Cost thenCost = then_ ? then_->Estimate(context) : none;
    const Cost elseCost = else_ ? else_->Estimate(context) : none;
    // Either part may run for any row: both parts' row values count.
    return {SaturatingAdd(kOneStep, Max(thenCost.worst, elseCost.worst)),
            SaturatingAdd(kOneStep, Max(thenCost.own, elseCost.own)), Max(thenCost.loops, elseCost.loops),
            SaturatingAdd(kOneStep, Max(thenCost.perRow, elseCost.perRow)),
            SaturatingAdd(thenCost.allRows, elseCost.allRows)};
}

TextTemplate::Cost TextTemplate::ForBlock::Estimate(CostContext& context) const {
    const TextContent::List* list = context.Content().FindList(listName_);
    const std::uint64_t rows = list != nullptr ? list->Count() : 0;
    // An unknown or empty list spends only the For's own step.
    if (rows == 0) {
        return {kOneStep, kOneStep, {0, 0}, kOneStep, 0};
    }
    const std::string_view outer = context.List();
    context.SetList(listName_);
    const Cost body = body_->Estimate(context);
    context.SetList(outer);
    // Both bounds hold; the rows' values counted by their sum is the smaller unless the rows are alike.
    // Names in the body never reach an enclosing loop's row, so the loop costs the same in every row of
    // an enclosing one.
    const RenderBudget byLongest = Times(rows, body.worst);
    // Example: 1000 rows, body worst {2, 50}, perRow {2, 0}, allRows 3000: byLongest {2000,
    // 50000}, bySum {2000, 3000}, so worst is {2001, 3000}.
    const RenderBudget bySum = SaturatingAdd(Times(rows, body.perRow), {0, body.allRows});
    const RenderBudget worst = SaturatingAdd(kOneStep, Min(byLongest, bySum));
    // The loop's own is its one step; loops is the body's own once per row plus the body's inner
    // loops once, and perRow is worst, so an enclosing loop multiplies it.
    return {worst, kOneStep, SaturatingAdd(Times(rows, body.own), body.loops), worst, 0};
}

TextTemplate::Cost TextTemplate::CompoundBlock::Estimate(CostContext& context) const {
    Cost total{kOneStep, kOneStep, {0, 0}, kOneStep, 0};
    for (const auto& child : children_) {
        const Cost cost = child->Estimate(context);
        total.worst = SaturatingAdd(total.worst, cost.worst);
        total.own = SaturatingAdd(total.own, cost.own);
        total.loops = SaturatingAdd(total.loops, cost.loops);
        total.perRow = SaturatingAdd(total.perRow, cost.perRow);
        total.allRows = SaturatingAdd(total.allRows, cost.allRows);
    }
    return total;
}

RenderEstimate TextTemplate::Estimate(const TextContent& content) const {
    CostContext context(content);
    const Cost cost = root_->Estimate(context);
    const RenderBudget floor;
    // The second budget is own + loops: each loop counted once per row of its own list, unlike
    // worst, which multiplies nested lists' lengths.
    return {cost.worst, SaturatingAdd(floor, SaturatingAdd(cost.own, cost.loops))};
}

} // namespace Vuxo
