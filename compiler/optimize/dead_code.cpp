// A forward walk settles control flow (constant branches, code after a jump)
// and counts reads; backward walks drop what nothing reads. Backward, every
// reader of a value is seen before its definition, so one walk removes whole
// chains of unread instructions.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

using ir::Block;
using ir::Node;
using Kind = ir::Node::Kind;

bool BothBranchesJump(const ir::IfNode& branch);

// True when control never leaves `node` towards the next node.
inline bool Leaves(const Node& node) {
    switch (node.kind) {
        case Kind::kBreak:
        case Kind::kContinue:
        case Kind::kReturn: return true;
        case Kind::kIf: return BothBranchesJump(*node.if_node);
        default: return false;
    }
}

bool EndsInJump(const Block& block) { return !block.empty() && Leaves(block.back()); }

bool BothBranchesJump(const ir::IfNode& branch) {
    return EndsInJump(branch.then_block) && EndsInJump(branch.else_block);
}

// Also counts, for the backward walk, how often each value and each variable
// is read by what stays.
class ControlSimplifier {
public:
    explicit ControlSimplifier(const ir::Program& program)
        : truth_(program.values.size(), Truth::kUnknown),
          reads_(program.values.size(), 0),
          loads_(program.variables.size(), 0) {}

    std::vector<uint32_t> TakeReads() { return std::move(reads_); }
    std::vector<uint32_t> TakeLoads() { return std::move(loads_); }

    // In place: nodes move only when one before them goes.
    bool Simplify(Block* block) {
        size_t kept = 0;
        size_t i = 0;
        while (i < block->size()) {
            if (kept > 0 && Leaves((*block)[kept - 1])) {
                changed_ = true;  // unreachable
                break;
            }
            Node& node = (*block)[i];
            switch (Decide(&node)) {
                case Fate::kDrop:
                    changed_ = true;
                    ++i;
                    break;
                case Fate::kKeep:
                    Count(node);
                    if (kept != i) (*block)[kept] = std::move(node);
                    ++kept;
                    ++i;
                    break;
                case Fate::kSplice:
                    // What is spliced in was simplified as its own block: settled.
                    changed_ = true;
                    kept = i = Splice(block, kept, i);
                    break;
            }
        }
        block->erase(block->begin() + static_cast<std::ptrdiff_t>(kept), block->end());
        return changed_;
    }

private:
    enum class Fate { kKeep, kDrop, kSplice };

    void Count(const Node& node) {
        ForEachRead(node, [&](ir::ValueId value) {
            if (value < reads_.size()) ++reads_[value];
        });
        if (node.kind != Kind::kInstruction) return;
        const ir::Instruction& instruction = node.instruction;
        if (instruction.op == ir::Op::kLoad && instruction.variable < loads_.size())
            ++loads_[instruction.variable];
        // Every constant is defined before what branches on it. Its truth is kept, not where it
        // is: the node may move.
        if (instruction.op == ir::Op::kConstant && instruction.result < truth_.size())
            truth_[instruction.result] = TruthOf(instruction.constant);
    }

    enum class Truth : uint8_t { kUnknown, kFalse, kTrue };

    static Truth TruthOf(const ir::ConstantValue& c) {
        for (int i = 1; i < c.type.width; ++i)
            if ((c.bits[i] != 0) != (c.bits[0] != 0)) return Truth::kUnknown;
        return c.bits[0] != 0 ? Truth::kTrue : Truth::kFalse;
    }

    // Condition's truth when it is a constant.
    std::optional<bool> ConstantTruth(ir::ValueId value) const {
        if (value >= truth_.size() || truth_[value] == Truth::kUnknown) return std::nullopt;
        return truth_[value] == Truth::kTrue;
    }

    // Replaces the nodes [kept, at] by the branch the constant if at `at`
    // takes, the nodes after `at` following; returns where the branch ends.
    size_t Splice(Block* block, size_t kept, size_t at) {
        ir::IfNode& branch = *(*block)[at].if_node;
        Block taken =
            std::move(*ConstantTruth(branch.condition) ? branch.then_block : branch.else_block);
        Block rest;
        rest.reserve(block->size() - at - 1);
        for (size_t i = at + 1; i < block->size(); ++i) rest.push_back(std::move((*block)[i]));
        block->erase(block->begin() + static_cast<std::ptrdiff_t>(kept), block->end());
        for (Node& node : taken) block->push_back(std::move(node));
        const size_t end = block->size();
        for (Node& node : rest) block->push_back(std::move(node));
        return end;
    }

    // Simplifies what `node` holds and says what becomes of it.
    Fate Decide(Node* node) {
        switch (node->kind) {
            case Kind::kIf: {
                ir::IfNode& branch = *node->if_node;
                Simplify(&branch.then_block);
                Simplify(&branch.else_block);
                if (ConstantTruth(branch.condition)) return Fate::kSplice;
                if (branch.then_block.empty() && branch.else_block.empty()) return Fate::kDrop;
                return Fate::kKeep;
            }
            case Kind::kLoop: {
                ir::LoopNode& loop = *node->loop;
                Simplify(&loop.body);
                Simplify(&loop.continuing);
                if (!loop.body.empty() && loop.body.back().kind == Kind::kContinue) {
                    loop.body.pop_back();  // the body's end continues anyway
                    changed_ = true;
                }
                // A loop that breaks first runs zero times.
                if (!loop.body.empty() && loop.body.front().kind == Kind::kBreak)
                    return Fate::kDrop;
                return Fate::kKeep;
            }
            case Kind::kDiscard: {
                if (node->discard_condition == ir::kNoValue) return Fate::kKeep;
                const std::optional<bool> truth = ConstantTruth(node->discard_condition);
                if (truth && !*truth) return Fate::kDrop;
                if (truth) {
                    node->discard_condition = ir::kNoValue;
                    changed_ = true;
                }
                return Fate::kKeep;
            }
            default: return Fate::kKeep;
        }
    }

    std::vector<Truth> truth_;  // per value: a constant's truth
    std::vector<uint32_t> reads_;
    std::vector<uint32_t> loads_;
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
    // `reads` and `loads`: how often each value and variable is read.
    UnreadRemover(ir::Program* program, std::vector<uint32_t> reads, std::vector<uint32_t> loads)
        : program_(program),
          reads_(std::move(reads)),
          loads_(std::move(loads)),
          loads_inside_(program->variables.size(), 0),
          last_kept_store_(program->variables.size(), 0),
          open_marks_(program->variables.size(), 0),
          marked_in_walk_(program->variables.size(), 0),
          definitions_(program->values.size(), nullptr),
          kept_in_walk_(program->values.size(), 0) {}

    // Backwards, a store comes before the loads that keep it (a loop's last
    // store before its first load): when the last load goes, the stores this
    // walk kept go at once, and so does what only they read. An if or loop
    // kept for a variable it stores needs another walk when a load of that
    // variable goes outside it later in the walk. The walks empty what goes in
    // place; it leaves its block at the end, so the nodes after it move once.
    void Run() {
        do {
            revisit_ = false;
            ++walk_;
            kept_stores_.clear();
            std::fill(last_kept_store_.begin(), last_kept_store_.end(), 0u);
            RemoveIn(&program_->body);
        } while (revisit_);
        Sweep(&program_->body);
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

    // An emptied node: a constant that defines nothing (a plain Node).
    static bool IsEmptied(const Node& node) {
        return node.kind == Kind::kInstruction && node.instruction.result == ir::kNoValue &&
               node.instruction.op == ir::Op::kConstant;
    }

    // What IsEmptied looks at and what a later Release would read; the rest
    // stays until Sweep drops the node.
    static void Empty(Node* node) {
        node->kind = Kind::kInstruction;
        node->instruction.op = ir::Op::kConstant;
        node->instruction.result = ir::kNoValue;
        node->instruction.operands.clear();
        node->if_node.reset();
        node->loop.reset();
    }

    void RemoveIn(Block* block) {
        for (size_t i = block->size(); i-- > 0;) {
            Node& node = (*block)[i];
            if (!IsEmptied(node) && Dead(&node)) Empty(&node);
        }
    }

    static void Sweep(Block* block) {
        block->erase(std::remove_if(block->begin(), block->end(), IsEmptied), block->end());
        for (Node& node : *block) {
            if (node.kind == Kind::kIf) {
                Sweep(&node.if_node->then_block);
                Sweep(&node.if_node->else_block);
            } else if (node.kind == Kind::kLoop) {
                Sweep(&node.loop->body);
                Sweep(&node.loop->continuing);
            }
        }
    }

    // Decides on one node, walking back through its nested blocks; a dead
    // node's reads are released.
    bool Dead(Node* node) {
        switch (node->kind) {
            case Kind::kInstruction: {
                const ir::Instruction& instruction = node->instruction;
                if (instruction.result < reads_.size() && reads_[instruction.result] > 0) {
                    definitions_[instruction.result] = node;
                    kept_in_walk_[instruction.result] = walk_;
                    return false;
                }
                Release(*node);
                return true;
            }
            case Kind::kStore: {
                const uint32_t variable = node->store.variable;
                if (IsOutput(variable) || variable >= loads_.size()) return false;
                if (loads_[variable] > 0) {
                    kept_stores_.push_back({node, last_kept_store_[variable]});
                    last_kept_store_[variable] = static_cast<uint32_t>(kept_stores_.size());
                    return false;
                }
                Release(*node);
                return true;
            }
            case Kind::kIf:
            case Kind::kLoop: {
                const size_t marks = marking_.size();
                if (Removable(*node)) {
                    ReleaseAll(node);
                    return true;
                }
                // While the walk is inside it, what goes there cannot make it removable.
                for (size_t i = marks; i < marking_.size(); ++i) ++open_marks_[marking_[i]];
                if (node->kind == Kind::kIf) {
                    RemoveIn(&node->if_node->else_block);
                    RemoveIn(&node->if_node->then_block);
                } else {
                    RemoveIn(&node->loop->continuing);
                    RemoveIn(&node->loop->body);
                }
                for (size_t i = marks; i < marking_.size(); ++i) {
                    --open_marks_[marking_[i]];
                    marked_in_walk_[marking_[i]] = walk_;
                }
                marking_.resize(marks);
                return false;
            }
            default: return false;
        }
    }

    // Releases what the walk's own node reads, and drops what that lets go
    // among the nodes the walk has kept.
    void Release(const Node& node) {
        ReleaseReads(node, false);
        while (!dropped_.empty()) {
            Node* dropped = dropped_.back();
            dropped_.pop_back();
            if (IsEmptied(*dropped)) continue;
            // Anywhere: it may be inside an if or loop the walk is in.
            ReleaseReads(*dropped, true);
            Empty(dropped);
        }
    }

    void ReleaseReads(const Node& node, bool anywhere) {
        ForEachRead(node, [&](ir::ValueId value) {
            if (value >= reads_.size() || reads_[value] == 0) return;
            if (--reads_[value] == 0 && kept_in_walk_[value] == walk_)
                dropped_.push_back(definitions_[value]);
        });
        if (!IsLoad(node)) return;
        const uint32_t variable = node.instruction.variable;
        if (loads_[variable] == 0) return;
        if (--loads_[variable] == 0)
            for (uint32_t k = last_kept_store_[variable]; k != 0; k = kept_stores_[k - 1].next)
                dropped_.push_back(kept_stores_[k - 1].node);
        revisit_ |= marked_in_walk_[variable] == walk_ || (anywhere && open_marks_[variable] > 0);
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
        const bool is_loop = node.kind == Kind::kLoop;
        const void* identity = is_loop ? static_cast<const void*>(node.loop.get())
                                       : static_cast<const void*>(node.if_node.get());
        if (visible_.count(identity) > 0) return false;
        Effects& effects = effects_;
        effects.visible = false;
        effects.stored.clear();
        effects.loaded.clear();
        if (is_loop) {
            Collect(node.loop->body, 0, &effects);
            Collect(node.loop->continuing, 0, &effects);
        } else {
            Collect(node.if_node->then_block, 1, &effects);
            Collect(node.if_node->else_block, 1, &effects);
        }
        if (effects.visible) {
            visible_.insert(identity);  // for the next walks: only a restructure changes that
            return false;
        }
        for (uint32_t variable : effects.loaded) ++loads_inside_[variable];
        bool removable = true;
        for (uint32_t variable : effects.stored)
            removable &= loads_[variable] == loads_inside_[variable];
        for (uint32_t variable : effects.loaded) loads_inside_[variable] = 0;
        if (!removable)
            marking_.insert(marking_.end(), effects.stored.begin(), effects.stored.end());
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
    // The stores this walk kept, each with the one kept before it of its variable (1-based).
    struct KeptStore {
        Node* node;
        uint32_t next;
    };
    std::vector<KeptStore> kept_stores_;
    std::vector<uint32_t> last_kept_store_;  // per variable, into kept_stores_ (1-based)
    // The variables stored by the ifs and loops this walk kept for a load outside them: open
    // while the walk is inside one, marked with the walk after it.
    std::vector<uint32_t> marking_;
    std::vector<uint32_t> open_marks_;
    std::vector<uint32_t> marked_in_walk_;
    std::vector<Node*> definitions_;           // per value the walk kept: its node
    std::vector<uint32_t> kept_in_walk_;       // per value: the walk that last kept it
    std::vector<Node*> dropped_;               // scratch for Release
    std::unordered_set<const void*> visible_;  // ifs and loops with effects outside them
    Effects effects_;                          // scratch for Removable
    uint32_t walk_ = 0;
    bool revisit_ = false;
};

}  // namespace

bool RemoveDeadCode(ir::Program* program, Diagnostics* /*diagnostics*/) {
    ControlSimplifier simplifier(*program);
    const bool restructured = simplifier.Simplify(&program->body);
    UnreadRemover(program, simplifier.TakeReads(), simplifier.TakeLoads()).Run();
    return restructured;
}

}  // namespace hlsl::optimize
