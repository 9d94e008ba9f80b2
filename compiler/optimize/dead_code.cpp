// Two walks: a forward one that settles control flow (constant branches,
// code after a jump), then a backward one that drops what nothing reads.
// Backward, every reader of a value is seen before its definition, so one
// walk removes whole chains of unread instructions.
#include <optional>

#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::opt {

namespace {

using ir::Block;
using ir::Node;
using Kind = ir::Node::Kind;

bool IsJump(const Node& node) {
    return node.kind == Kind::kBreak || node.kind == Kind::kContinue || node.kind == Kind::kReturn;
}

bool EndsInJump(const Block& block);

// True when control never leaves `node` towards the next node.
bool Leaves(const Node& node) {
    if (IsJump(node)) return true;
    return node.kind == Kind::kIf && EndsInJump(node.if_node->then_block) &&
           EndsInJump(node.if_node->else_block);
}

bool EndsInJump(const Block& block) { return !block.empty() && Leaves(block.back()); }

class ControlSimplifier {
public:
    explicit ControlSimplifier(const ir::Program& program)
        : constants_(ConstantDefinitions(program)) {}

    bool Simplify(Block* block) {
        Block out;
        out.reserve(block->size());
        for (Node& node : *block) {
            if (!out.empty() && Leaves(out.back())) {
                changed_ = true;  // unreachable
                break;
            }
            Place(std::move(node), &out);
        }
        *block = std::move(out);
        return changed_;
    }

private:
    // Condition's truth when it is a constant.
    std::optional<bool> ConstantTruth(ir::ValueId value) const {
        if (value >= constants_.size() || !constants_[value]) return std::nullopt;
        const ir::ConstantValue& c = *constants_[value];
        for (int i = 1; i < c.type.width; ++i)
            if ((c.bits[i] != 0) != (c.bits[0] != 0)) return std::nullopt;
        return c.bits[0] != 0;
    }

    void Splice(Block* from, Block* out) {
        for (Node& node : *from) {
            if (!out->empty() && Leaves(out->back())) break;
            out->push_back(std::move(node));
        }
    }

    void Place(Node node, Block* out) {
        switch (node.kind) {
            case Kind::kIf: {
                ir::IfNode& branch = *node.if_node;
                Simplify(&branch.then_block);
                Simplify(&branch.else_block);
                if (const std::optional<bool> truth = ConstantTruth(branch.condition)) {
                    Splice(*truth ? &branch.then_block : &branch.else_block, out);
                    changed_ = true;
                    return;
                }
                if (branch.then_block.empty() && branch.else_block.empty()) {
                    changed_ = true;
                    return;
                }
                break;
            }
            case Kind::kLoop: {
                ir::LoopNode& loop = *node.loop;
                Simplify(&loop.body);
                Simplify(&loop.continuing);
                if (!loop.body.empty() && loop.body.back().kind == Kind::kContinue) {
                    loop.body.pop_back();  // the body's end continues anyway
                    changed_ = true;
                }
                if (!loop.body.empty() && loop.body.front().kind == Kind::kBreak) {
                    changed_ = true;  // runs zero times
                    return;
                }
                break;
            }
            case Kind::kDiscard:
                if (node.discard_condition != ir::kNoValue) {
                    const std::optional<bool> truth = ConstantTruth(node.discard_condition);
                    if (truth && !*truth) {
                        changed_ = true;
                        return;
                    }
                    if (truth) {
                        node.discard_condition = ir::kNoValue;
                        changed_ = true;
                    }
                }
                break;
            default: break;
        }
        out->push_back(std::move(node));
    }

    std::vector<const ir::ConstantValue*> constants_;
    bool changed_ = false;
};

// What an if or loop does that shows outside it.
struct Effects {
    bool visible = false;          // discard, return, an output written, a jump out
    std::vector<uint32_t> stored;  // variables stored inside
    std::vector<uint32_t> loaded;  // the variable of each load inside
};

class UnreadRemover {
public:
    explicit UnreadRemover(ir::Program* program)
        : program_(program),
          reads_(CountReads(*program)),
          loads_(program->variables.size(), 0),
          loads_inside_(program->variables.size(), 0) {
        ForEachNode(program->body, [&](const Node& node) {
            if (IsLoad(node)) ++loads_[node.instruction.variable];
        });
    }

    bool Run() {
        RemoveIn(&program_->body);
        return changed_;
    }

private:
    bool IsLoad(const Node& node) const {
        return node.kind == Kind::kInstruction && node.instruction.op == ir::Op::kLoad &&
               node.instruction.variable < program_->variables.size();
    }

    bool IsOutput(uint32_t variable) const {
        return variable < program_->variables.size() &&
               program_->variables[variable].role == ir::Variable::Role::kOutput;
    }

    void RemoveIn(Block* block) {
        std::vector<bool> dead(block->size(), false);
        for (size_t i = block->size(); i-- > 0;) dead[i] = Dead(&(*block)[i]);
        size_t kept = 0;
        for (size_t i = 0; i < block->size(); ++i) {
            if (dead[i]) continue;
            if (kept != i) (*block)[kept] = std::move((*block)[i]);
            ++kept;
        }
        if (kept != block->size()) changed_ = true;
        block->erase(block->begin() + static_cast<std::ptrdiff_t>(kept), block->end());
    }

    // Decides on one node, walking back through its nested blocks; a dead
    // node's reads are released.
    bool Dead(Node* node) {
        switch (node->kind) {
            case Kind::kInstruction: {
                const ir::Instruction& instruction = node->instruction;
                if (instruction.result < reads_.size() && reads_[instruction.result] > 0)
                    return false;
                Release(*node);
                return true;
            }
            case Kind::kStore:
                if (IsOutput(node->store.variable) || node->store.variable >= loads_.size() ||
                    loads_[node->store.variable] > 0)
                    return false;
                Release(*node);
                return true;
            case Kind::kIf:
                if (Removable(*node)) {
                    ReleaseAll(node);
                    return true;
                }
                RemoveIn(&node->if_node->else_block);
                RemoveIn(&node->if_node->then_block);
                return false;
            case Kind::kLoop:
                if (Removable(*node)) {
                    ReleaseAll(node);
                    return true;
                }
                RemoveIn(&node->loop->continuing);
                RemoveIn(&node->loop->body);
                return false;
            default: return false;
        }
    }

    void Release(const Node& node) {
        ForEachRead(node, [&](ir::ValueId value) {
            if (value < reads_.size() && reads_[value] > 0) --reads_[value];
        });
        if (IsLoad(node) && loads_[node.instruction.variable] > 0)
            --loads_[node.instruction.variable];
    }

    void ReleaseAll(Node* node) {
        Release(*node);
        const auto release = [&](const Node& inner) { Release(inner); };
        if (node->kind == Kind::kIf) {
            ForEachNode(node->if_node->then_block, release);
            ForEachNode(node->if_node->else_block, release);
        } else {
            ForEachNode(node->loop->body, release);
            ForEachNode(node->loop->continuing, release);
        }
    }

    // An if or loop whose work nothing outside it reads.
    bool Removable(const Node& node) {
        Effects effects;
        const bool is_loop = node.kind == Kind::kLoop;
        if (is_loop) {
            Collect(node.loop->body, 0, &effects);
            Collect(node.loop->continuing, 0, &effects);
        } else {
            Collect(node.if_node->then_block, 1, &effects);
            Collect(node.if_node->else_block, 1, &effects);
        }
        if (effects.visible) return false;
        for (uint32_t variable : effects.loaded) ++loads_inside_[variable];
        bool removable = true;
        for (uint32_t variable : effects.stored)
            removable &= loads_[variable] == loads_inside_[variable];
        for (uint32_t variable : effects.loaded) loads_inside_[variable] = 0;
        return removable;
    }

    // `jumps_out`: a break or continue at this depth leaves the node (an if's
    // own blocks; inside a loop nested in it, they stay inside).
    void Collect(const Block& block, int jumps_out, Effects* effects) {
        for (const Node& node : block) {
            switch (node.kind) {
                case Kind::kDiscard:
                case Kind::kReturn: effects->visible = true; break;
                case Kind::kBreak:
                case Kind::kContinue:
                    if (jumps_out > 0) effects->visible = true;
                    break;
                case Kind::kStore:
                    if (node.store.variable >= program_->variables.size() ||
                        IsOutput(node.store.variable))
                        effects->visible = true;
                    else
                        effects->stored.push_back(node.store.variable);
                    break;
                case Kind::kInstruction:
                    if (IsLoad(node)) effects->loaded.push_back(node.instruction.variable);
                    break;
                case Kind::kIf:
                    Collect(node.if_node->then_block, jumps_out, effects);
                    Collect(node.if_node->else_block, jumps_out, effects);
                    break;
                case Kind::kLoop:
                    Collect(node.loop->body, 0, effects);
                    Collect(node.loop->continuing, 0, effects);
                    break;
            }
            if (effects->visible) return;
        }
    }

    ir::Program* program_;
    std::vector<uint32_t> reads_;
    std::vector<uint32_t> loads_;
    std::vector<uint32_t> loads_inside_;  // scratch for Removable, zero between uses
    bool changed_ = false;
};

}  // namespace

bool RemoveDeadCode(ir::Program* program) {
    bool changed = ControlSimplifier(*program).Simplify(&program->body);
    changed |= UnreadRemover(program).Run();
    return changed;
}

}  // namespace hlsl::opt
