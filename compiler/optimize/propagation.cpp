// Folding and store-to-load forwarding in one walk in program order, so a
// load that becomes a constant folds what reads it at once. What each
// component of each small local holds is tracked along the program; a
// branch's changes are undone through a journal before the other branch
// runs, then both outcomes are met, so the cost is the number of stores, not
// branches times variables.
#include <limits>

#include "optimize/constant_eval.h"
#include "optimize/instruction_folder.h"
#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

using ir::Instruction;
using ir::Node;
using ir::Op;

// Arrays longer than this are not tracked element by element, and no more
// components than this are tracked in all (hostile input declares millions).
constexpr uint32_t kMaxTrackedElements = 16;
constexpr uint32_t kMaxTrackedSlots = 1u << 18;
constexpr uint32_t kUntracked = std::numeric_limits<uint32_t>::max();

struct Known {
    enum class Kind : uint8_t { kUnknown, kValue, kConstant } kind = Kind::kUnknown;
    uint8_t component = 0;  // kValue: which component of the value
    uint32_t payload = 0;   // kValue: the ValueId; kConstant: the bits
    bool operator==(const Known& o) const {
        return kind == o.kind && component == o.component && payload == o.payload;
    }
    bool operator!=(const Known& o) const { return !(*this == o); }
};

class Forwarder {
public:
    explicit Forwarder(ir::Program* program)
        : program_(program),
          replacements_(program->values.size()),
          folder_(*program, &replacements_) {
        first_slot_.assign(program->variables.size(), kUntracked);
        uint32_t slots = 0;
        for (size_t v = 0; v < program->variables.size(); ++v) {
            const ir::Variable& variable = program->variables[v];
            if (variable.array_length > kMaxTrackedElements ||
                slots + 4 * Elements(variable) > kMaxTrackedSlots)
                continue;
            first_slot_[v] = slots;
            slots += 4 * Elements(variable);
        }
        state_.resize(slots);
        stamp_.assign(slots, 0);
        // Locals start as zero; outputs as the emitter sets them up, unknown here.
        for (size_t v = 0; v < program->variables.size(); ++v) {
            if (first_slot_[v] == kUntracked ||
                program->variables[v].role != ir::Variable::Role::kLocal)
                continue;
            for (uint32_t s = 0; s < 4 * Elements(program->variables[v]); ++s)
                state_[first_slot_[v] + s] = {Known::Kind::kConstant, 0, 0};
        }
    }

    bool Run() {
        Walk(&program_->body);
        return changed_;
    }

private:
    static uint32_t Elements(const ir::Variable& variable) {
        return variable.array_length == 0 ? 1 : variable.array_length;
    }

    void Set(uint32_t slot, Known value) {
        if (state_[slot] == value) return;
        journal_.push_back({slot, state_[slot]});
        state_[slot] = value;
    }

    void RevertTo(size_t mark) {
        while (journal_.size() > mark) {
            state_[journal_.back().slot] = journal_.back().old;
            journal_.pop_back();
        }
    }

    void Walk(ir::Block* block) {
        for (Node& node : *block) {
            changed_ |= replacements_.Apply(&node);
            switch (node.kind) {
                case Node::Kind::kInstruction: Visit(&node.instruction); break;
                case Node::Kind::kStore: Record(node.store); break;
                case Node::Kind::kIf: Branch(node.if_node.get()); break;
                case Node::Kind::kLoop: Loop(node.loop.get()); break;
                default: break;
            }
        }
    }

    void Branch(ir::IfNode* branch) {
        const size_t mark = journal_.size();
        Walk(&branch->then_block);
        // The then-branch's outcome for every slot it changed, before undoing it.
        std::vector<std::pair<uint32_t, Known>> then_outcome;
        ++generation_;
        for (size_t i = mark; i < journal_.size(); ++i) {
            const uint32_t slot = journal_[i].slot;
            if (stamp_[slot] == generation_) continue;
            stamp_[slot] = generation_;
            then_outcome.push_back({slot, state_[slot]});
        }
        RevertTo(mark);
        Walk(&branch->else_block);
        // Slots the else-branch changed: their value before the if is the
        // first journal entry's; the then-branch left them as they were.
        const size_t else_end = journal_.size();
        ++generation_;
        for (const auto& [slot, value] : then_outcome) {
            stamp_[slot] = generation_;
            if (state_[slot] != value) Set(slot, {});
        }
        for (size_t i = mark; i < else_end; ++i) {
            const uint32_t slot = journal_[i].slot;
            if (stamp_[slot] == generation_) continue;
            stamp_[slot] = generation_;
            if (state_[slot] != journal_[i].old) Set(slot, {});
        }
    }

    void Loop(ir::LoopNode* loop) {
        // What the loop stores is unknown at its top, in its continuing
        // block and after it.
        const auto forget = [&](const Node& node) {
            if (node.kind == Node::Kind::kStore && node.store.variable < first_slot_.size())
                Forget(node.store.variable);
        };
        ForEachNode(loop->body, forget);
        ForEachNode(loop->continuing, forget);
        const size_t mark = journal_.size();
        Walk(&loop->body);
        RevertTo(mark);
        Walk(&loop->continuing);
        RevertTo(mark);
    }

    void Forget(uint32_t variable) {
        if (first_slot_[variable] == kUntracked) return;
        const uint32_t count = 4 * Elements(program_->variables[variable]);
        for (uint32_t s = 0; s < count; ++s) Set(first_slot_[variable] + s, {});
    }

    const ir::ConstantValue* ConstantOf(ir::ValueId value) const {
        return folder_.ConstantOf(value);
    }

    // The element a store or load addresses: 0 for a plain variable, the
    // constant index for an array, nullopt when dynamic or out of range.
    std::optional<uint32_t> Element(uint32_t variable, ir::ValueId index) const {
        const ir::Variable& v = program_->variables[variable];
        if (v.array_length == 0) return 0u;
        const ir::ConstantValue* constant = ConstantOf(index);
        if (!constant) return std::nullopt;
        const int32_t element = static_cast<int32_t>(
            ConvertComponent(constant->bits[0], constant->type.scalar, ir::Scalar::kInt));
        if (element < 0 || static_cast<uint32_t>(element) >= v.array_length) return std::nullopt;
        return static_cast<uint32_t>(element);
    }

    void Record(const ir::StoreNode& store) {
        if (store.variable >= first_slot_.size() || first_slot_[store.variable] == kUntracked)
            return;
        const std::optional<uint32_t> element = Element(store.variable, store.index);
        if (!element) {
            Forget(store.variable);
            return;
        }
        const uint32_t base = first_slot_[store.variable] + 4 * *element;
        const int width = program_->values[store.value].type.width;
        const ir::ConstantValue* constant = ConstantOf(store.value);
        for (int k = 0; k < width && k < 4; ++k) {
            const uint32_t slot = base + (store.components[k] & 3);
            if (constant)
                Set(slot, {Known::Kind::kConstant, 0, constant->bits[k]});
            else
                Set(slot, {Known::Kind::kValue, static_cast<uint8_t>(k), store.value});
        }
    }

    void Visit(Instruction* instruction) {
        if (instruction->op == Op::kLoad) Forward(instruction);
        changed_ |= folder_.Visit(instruction);
    }

    // A load of what is known becomes it.
    void Forward(Instruction* instruction) {
        const uint32_t variable = instruction->variable;
        if (variable >= first_slot_.size() || first_slot_[variable] == kUntracked) return;
        const bool is_array = program_->variables[variable].array_length != 0;
        if (is_array && instruction->operands.size() != 1) return;
        const std::optional<uint32_t> element =
            Element(variable, is_array ? instruction->operands[0] : ir::kNoValue);
        if (!element) return;
        const ir::Type type = program_->values[instruction->result].type;
        const uint32_t base = first_slot_[variable] + 4 * *element;
        Known known[4];
        for (int k = 0; k < type.width; ++k)
            known[k] = state_[base + (instruction->components[k] & 3)];
        if (AllConstant(known, type.width)) {
            instruction->op = Op::kConstant;
            instruction->operands.clear();
            instruction->constant.type = type;
            for (int k = 0; k < 4; ++k)
                instruction->constant.bits[k] = k < type.width ? known[k].payload : 0;
            changed_ = true;
            return;
        }
        const std::optional<ir::ValueId> source = SingleSource(known, type.width);
        if (!source) return;
        bool identity = program_->values[*source].type == type;
        for (int k = 0; k < type.width; ++k) identity &= known[k].component == k;
        if (identity) {
            replacements_.Replace(instruction->result, *source);
        } else {
            instruction->op = Op::kSwizzle;
            instruction->operands = {*source};
            for (int k = 0; k < type.width; ++k) instruction->components[k] = known[k].component;
        }
        changed_ = true;
    }

    static bool AllConstant(const Known* known, int width) {
        for (int k = 0; k < width; ++k)
            if (known[k].kind != Known::Kind::kConstant) return false;
        return true;
    }

    static std::optional<ir::ValueId> SingleSource(const Known* known, int width) {
        for (int k = 0; k < width; ++k)
            if (known[k].kind != Known::Kind::kValue || known[k].payload != known[0].payload)
                return std::nullopt;
        return known[0].payload;
    }

    struct JournalEntry {
        uint32_t slot;
        Known old;
    };

    ir::Program* program_;
    Replacements replacements_;
    InstructionFolder folder_;
    std::vector<uint32_t> first_slot_;
    std::vector<Known> state_;
    std::vector<JournalEntry> journal_;
    std::vector<uint32_t> stamp_;  // per slot: the generation that last saw it
    uint32_t generation_ = 0;
    bool changed_ = false;
};

}  // namespace

bool FoldAndForward(ir::Program* program, Diagnostics* /*diagnostics*/) {
    return Forwarder(program).Run();
}

}  // namespace hlsl::optimize
