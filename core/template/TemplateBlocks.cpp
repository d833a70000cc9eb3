/*
 * Lays each block's instructions into the Program; the If, For and Jump it gets back are later
 * patched by Land or Next to skip what was laid since.
 */
#include "core/template/TemplateBlocks.h"

#include "core/template/TemplateProgram.h"

namespace Vuxo {

void TextTemplate::TextBlock::Lay(Program& program) const {
    program.Text(text_);
}

void TextTemplate::IdBlock::Lay(Program& program) const {
    program.Value(name_);
}

void TextTemplate::IfBlock::Lay(Program& program) const {
    const std::size_t test = program.If(name_);
    if (then_) {
        then_->Lay(program);
    }
    if (!else_) {
        program.Land(test);
        return;
    }
    // With an else part, the then part ends in a jump past the else, and the test lands at the
    // else's first instruction.
    const std::size_t skipElse = program.Jump();
    program.Land(test);
    else_->Lay(program);
    program.Land(skipElse);
}

void TextTemplate::ForBlock::Lay(Program& program) const {
    const std::size_t loop = program.For(listName_);
    body_->Lay(program);
    program.Next(loop);
}

void TextTemplate::CompoundBlock::Lay(Program& program) const {
    program.Step();
    for (const auto& child : children_) {
        child->Lay(program);
    }
}

} // namespace Vuxo
