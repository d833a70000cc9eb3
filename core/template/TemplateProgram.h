// A parsed TextTemplate laid out as one list of instructions, which a render runs through in a loop
// instead of calling down the tree of blocks: a folder page renders some twenty blocks for each of
// thousands of rows. Each instruction spends the steps of the blocks that begin with it, so a render
// spends its budget, writes its bytes and stops where the tree's blocks would. Laid out once by the
// template's blocks (Block::Lay) and read-only after, so any number of threads may render it at once.
// It points into the blocks' texts and names: the template keeps both together.
#pragma once

#include "core/template/TextTemplate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vuxo {

class TextTemplate::Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Laying out, in document order. Step adds one step to what the next instruction spends (a block
    // that holds others); the others add an instruction that spends it and one step of its own.
    void Step() { ++pendingSteps_; }
    void Text(const std::string& text);
    void Value(const std::string& name);
    // "#if": the instructions of the true part follow; Land(it) where the false part begins.
    std::size_t If(const std::string& name);
    // Goes on at the instruction Land(it) names; spends nothing.
    std::size_t Jump();
    // "#foreach": the body follows, closed by Next(it).
    std::size_t For(const std::string& listName);
    void Next(std::size_t forInstruction);
    // The jump of `instruction` goes to the next instruction added.
    void Land(std::size_t instruction);

    // TextTemplate::Render.
    void Render(TextContent& content, OutputStream& out, RenderBudget budget) const;

private:
    enum class Kind : std::uint8_t { Text, Value, If, Jump, For, Next };
    struct Instruction {
        Kind kind;
        std::uint32_t steps;     // spent before it acts
        std::uint32_t target;    // If: the false part; Jump: where to go; For: past its Next; Next: the body
        std::uint32_t name;      // Value, If, For: the index of the name, for the render's lookups
        const std::string* text; // Text: what it writes; Value, If, For: the name
        std::uint64_t nameBit;   // Value, If: TemplateRow::NameBit of the name
    };
    class Run;

    std::size_t Add(Kind kind, const std::string* text);
    std::size_t Named(Kind kind, const std::string& name);

    std::vector<Instruction> code_;
    std::unordered_map<std::string_view, std::uint32_t> names_; // while laying out
    std::uint32_t pendingSteps_ = 0;
    std::size_t loops_ = 0;   // open while laying out
    std::size_t deepest_ = 0; // loops nested the deepest
};

} // namespace Vuxo
