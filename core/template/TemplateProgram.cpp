#include "core/template/TemplateProgram.h"

#include "core/template/TemplateScanner.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Vuxo {

std::size_t TextTemplate::Program::Add(Kind kind, const std::string* text) {
    CheckSyntax(code_.size() < std::numeric_limits<std::uint32_t>::max(), "the template is too long");
    const bool spends = kind != Kind::Jump && kind != Kind::Next; // they are no block's
    code_.push_back({kind, spends ? pendingSteps_ + 1 : 0, 0, 0, text, 0});
    if (spends) {
        pendingSteps_ = 0;
    }
    return code_.size() - 1;
}

std::size_t TextTemplate::Program::Named(Kind kind, const std::string& name) {
    const std::size_t at = Add(kind, &name);
    code_[at].name = names_.try_emplace(name, static_cast<std::uint32_t>(names_.size())).first->second;
    code_[at].nameBit = TemplateRow::NameBit(name);
    return at;
}

void TextTemplate::Program::Text(const std::string& text) {
    Add(Kind::Text, &text);
}

void TextTemplate::Program::Value(const std::string& name) {
    Named(Kind::Value, name);
}

std::size_t TextTemplate::Program::If(const std::string& name) {
    return Named(Kind::If, name);
}

std::size_t TextTemplate::Program::Jump() {
    return Add(Kind::Jump, nullptr);
}

std::size_t TextTemplate::Program::For(const std::string& listName) {
    deepest_ = std::max(deepest_, ++loops_);
    return Named(Kind::For, listName);
}

void TextTemplate::Program::Next(std::size_t forInstruction) {
    const std::size_t at = Add(Kind::Next, nullptr);
    code_[at].target = static_cast<std::uint32_t>(forInstruction + 1);
    Land(forInstruction);
    --loops_;
}

void TextTemplate::Program::Land(std::size_t instruction) {
    code_[instruction].target = static_cast<std::uint32_t>(code_.size());
}

// One render: the loops it is inside, and the variables and lists it looked up (content does not change
// while it renders; rows do, so for a row's value only where it stood in the row is kept).
class TextTemplate::Program::Run {
public:
    Run(TextContent& content, std::size_t deepestLoop) : content_(content) {
        loops_.reserve(deepestLoop); // so a loop's row never moves while it is current
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Puts back the row that was current before, also when the sink throws (a closed connection).
    ~Run() { content_.SetCurrentRow(outside_); }

    // The current row's value of the name, else the variable; null when neither is set. Inline but for
    // what is rare: a name not where it was in the row, and the first look for a variable.
    const std::string* Value(const Instruction& named) {
        Lookup& lookup = LookupOf(named);
        const TextContent::Row* row = content_.CurrentRow();
        if (row != nullptr && row->MayHold(named.nameBit)) {
            if (const std::string* value = row->ValueAt(lookup.rowIndex, *named.text)) {
                return value;
            }
            if (const std::string* value = Find(*row, named, lookup)) {
                return value;
            }
        }
        return lookup.variableKnown ? lookup.variable : Variable(named, lookup);
    }
    // "#if": true for a list with rows, or a value other than "" and "0".
    bool IsTrue(const Instruction& named) {
        Lookup& lookup = LookupOf(named);
        const TextContent::List* list = lookup.listKnown ? lookup.list : List(named, lookup);
        if (list != nullptr && list->Count() > 0) {
            return true;
        }
        const std::string* value = Value(named);
        return value != nullptr && !value->empty() && !(value->size() == 1 && value->front() == '0');
    }
    // "#foreach": false, the loop passed over, for an unknown or empty list; else its first row is current.
    bool Enter(const Instruction& named);
    // The end of a loop's body: false once the last row is done, the row before the loop current again.
    bool Advance();

private:
    struct Lookup {
        std::uint32_t name = std::numeric_limits<std::uint32_t>::max();
        bool variableKnown = false;
        bool listKnown = false;
        const std::string* variable = nullptr;
        const TextContent::List* list = nullptr;
        std::size_t rowIndex = 0; // where the name was in the last row that had it
    };
    struct Loop {
        const TextContent::List* list;
        std::size_t index;
        std::size_t count;
        const TextContent::Row* outer; // current before the loop
        TextContent::Row row;          // a row source's rows are filled in here
    };

    // A few slots for many names: a page looks the same few up again and again.
    Lookup& LookupOf(const Instruction& named) {
        Lookup& lookup = lookups_[named.name % lookups_.size()];
        if (lookup.name != named.name) {
            lookup = Lookup{named.name};
        }
        return lookup;
    }
    // The row's value when the name is not where it was in the row; null when the row has none.
    const std::string* Find(const TextContent::Row& row, const Instruction& named, Lookup& lookup);
    // The first look for the variable and the list.
    const std::string* Variable(const Instruction& named, Lookup& lookup);
    const TextContent::List* List(const Instruction& named, Lookup& lookup);
    void Show(Loop& loop);

    TextContent& content_;
    const TextContent::Row* outside_ = content_.CurrentRow();
    std::array<Lookup, 64> lookups_{};
    std::vector<Loop> loops_;
};

const TextContent::List* TextTemplate::Program::Run::List(const Instruction& named, Lookup& lookup) {
    lookup.list = content_.FindList(*named.text);
    lookup.listKnown = true;
    return lookup.list;
}

const std::string* TextTemplate::Program::Run::Find(const TextContent::Row& row, const Instruction& named,
                                                    Lookup& lookup) {
    const auto found = row.find(*named.text, lookup.rowIndex);
    return found != row.end() ? &found->second : nullptr;
}

const std::string* TextTemplate::Program::Run::Variable(const Instruction& named, Lookup& lookup) {
    lookup.variable = content_.FindVariable(*named.text);
    lookup.variableKnown = true;
    return lookup.variable;
}

bool TextTemplate::Program::Run::Enter(const Instruction& named) {
    Lookup& lookup = LookupOf(named);
    const TextContent::List* list = lookup.listKnown ? lookup.list : List(named, lookup);
    if (list == nullptr) {
        return false;
    }
    const std::size_t count = list->source != nullptr ? list->source->RowCount() : list->rows.size();
    if (count == 0) {
        return false;
    }
    loops_.push_back({list, 0, count, content_.CurrentRow(), {}});
    Show(loops_.back());
    return true;
}

bool TextTemplate::Program::Run::Advance() {
    Loop& loop = loops_.back();
    if (++loop.index < loop.count) {
        Show(loop);
        return true;
    }
    content_.SetCurrentRow(loop.outer);
    loops_.pop_back();
    return false;
}

// Rendering only reads the content, so a list's stored rows neither move nor change while it runs.
void TextTemplate::Program::Run::Show(Loop& loop) {
    if (loop.list->source != nullptr) {
        loop.list->source->FillRow(loop.index, loop.row);
        content_.SetCurrentRow(&loop.row);
    } else {
        content_.SetCurrentRow(&loop.list->rows[loop.index]);
    }
}

namespace {

inline void Spend(RenderBudget& budget, std::uint32_t steps) {
    if (steps > budget.steps) {
        throw RenderBudgetExceeded();
    }
    budget.steps -= steps;
}

inline void Write(RenderBudget& budget, OutputStream& out, const std::string& text) {
    if (text.size() > budget.bytes) {
        throw RenderBudgetExceeded();
    }
    budget.bytes -= text.size();
    out.Put(text.data(), text.size());
}

} // namespace

// A value is written as it is and never scanned again, so "$x" or "#if" inside a value stays text.
void TextTemplate::Program::Render(TextContent& content, OutputStream& out, RenderBudget budget) const {
    Run run(content, deepest_);
    const Instruction* const code = code_.data();
    const std::size_t end = code_.size();
    std::size_t at = 0;
    while (at < end) {
        const Instruction& instruction = code[at];
        Spend(budget, instruction.steps);
        // Tests rather than a switch: a page runs the same few kinds in the same order row after row,
        // which conditional branches learn better than one jump through a table.
        if (instruction.kind == Kind::Text) {
            Write(budget, out, *instruction.text);
            ++at;
        } else if (instruction.kind == Kind::Value) {
            const std::string* value = run.Value(instruction);
            Write(budget, out, value != nullptr ? *value : *instruction.text);
            ++at;
        } else if (instruction.kind == Kind::If) {
            at = run.IsTrue(instruction) ? at + 1 : instruction.target;
        } else if (instruction.kind == Kind::Jump) {
            at = instruction.target;
        } else if (instruction.kind == Kind::For) {
            at = run.Enter(instruction) ? at + 1 : instruction.target;
        } else {
            at = run.Advance() ? instruction.target : at + 1; // Kind::Next
        }
    }
}

} // namespace Vuxo
