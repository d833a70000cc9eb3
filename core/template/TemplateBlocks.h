// The blocks a parsed TextTemplate is made of. Every block owns its children; the template owns the root.
// Blocks are immutable once built: they lay out the template's program, which renders the page, and
// work out what a render will cost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/template/TemplateCost.h"
#include "core/template/TextTemplate.h"

namespace Vuxo {

class TextTemplate::Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    virtual ~Block() = default;
    // Adds its instructions to the program; each block spends one step before doing its work.
    virtual void Lay(Program& program) const = 0;
    // What Render spends, at most, in the context (TemplateCost.cpp).
    virtual Cost Estimate(CostContext& context) const = 0;
};

// Literal text, written as it is.
class TextTemplate::TextBlock : public TextTemplate::Block {
public:
    explicit TextBlock(std::string text) : text_(std::move(text)) {}
    void Lay(Program& program) const override;
    Cost Estimate(CostContext& context) const override;

private:
    std::string text_;
};

// "$name": the value, or the name itself (with its "$") when the content does not know it.
class TextTemplate::IdBlock : public TextTemplate::Block {
public:
    explicit IdBlock(std::string name) : name_(std::move(name)) {}
    void Lay(Program& program) const override;
    Cost Estimate(CostContext& context) const override;

private:
    std::string name_;
};

// "#if ( $name ) then #else otherwise #end": true for a list with rows, or a value other than "" and "0".
class TextTemplate::IfBlock : public TextTemplate::Block {
public:
    IfBlock(std::string name, std::unique_ptr<Block> thenPart, std::unique_ptr<Block> elsePart)
        : name_(std::move(name)), then_(std::move(thenPart)), else_(std::move(elsePart)) {}
    void Lay(Program& program) const override;
    Cost Estimate(CostContext& context) const override;

private:
    std::string name_;
    std::unique_ptr<Block> then_;
    std::unique_ptr<Block> else_;
};

// "#foreach ( $list ) body #end": the body once per row, with that row current.
class TextTemplate::ForBlock : public TextTemplate::Block {
public:
    ForBlock(std::string listName, std::unique_ptr<Block> body)
        : listName_(std::move(listName)), body_(std::move(body)) {}
    void Lay(Program& program) const override;
    Cost Estimate(CostContext& context) const override;

private:
    std::string listName_;
    std::unique_ptr<Block> body_;
};

class TextTemplate::CompoundBlock : public TextTemplate::Block {
public:
    explicit CompoundBlock(std::vector<std::unique_ptr<Block>> children) : children_(std::move(children)) {}
    void Lay(Program& program) const override;
    Cost Estimate(CostContext& context) const override;

private:
    std::vector<std::unique_ptr<Block>> children_;
};

} // namespace Vuxo
