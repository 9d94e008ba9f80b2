// Call templates: a function called from many places (a scene's distance
// function) is lowered once per kind of call, and later calls of that kind copy
// its ir with their own arguments put in, which costs far less than lowering
// the body again and gives the same ir. A body whose lowering reported
// anything, declared a static, stored through an index that must be checked
// for runtime values, or left exits pending is never a template: those depend
// on more than the shape of the call.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

// Room for `more` elements past the end, growing as appending one by one would:
// a copy appends to what earlier copies filled, and may read from it.
template <typename T>
void MakeRoom(std::vector<T>* list, size_t more) {
    const size_t needed = list->size() + more;
    if (list->capacity() < needed) list->reserve(std::max(needed, 2 * list->capacity()));
}

// Enough for a function called with a few different constant arguments or in a
// few different contexts; more kinds of call lower as they are.
constexpr size_t kTemplatesPerFunction = 4;

bool SameShape(const Binding& recorded, const Binding& now, const IrBuilder& b) {
    if (recorded.kind != now.kind || recorded.type != now.type || recorded.objects != now.objects)
        return false;
    switch (now.kind) {
        case Binding::Kind::kValue: {
            const RValue& a = recorded.value;
            const RValue& c = now.value;
            if (a.type != c.type || a.columns != c.columns || a.parts.size() != c.parts.size())
                return false;
            for (size_t i = 0; i < a.parts.size(); ++i) {
                const bool constant = b.IsConstant(a.parts[i]);
                if (constant != b.IsConstant(c.parts[i])) return false;
                if (constant ? a.parts[i] != c.parts[i]
                             : b.TypeOf(a.parts[i]) != b.TypeOf(c.parts[i]))
                    return false;
            }
            return true;
        }
        case Binding::Kind::kVariables: return recorded.variables.size() == now.variables.size();
        case Binding::Kind::kObjects: return true;
        case Binding::Kind::kUniform:
        case Binding::Kind::kZero: return false;
    }
    return false;
}

// The recorded call's ids and a copy's, sorted by the recorded one.
using IdPairs = std::vector<std::pair<uint32_t, uint32_t>>;

uint32_t Renamed(const IdPairs& pairs, uint32_t id) {
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(id, 0u));
    return at != pairs.end() && at->first == id ? at->second : id;
}

// The template's values and variables renamed to a copy's: those the body made
// to new ones, the arguments' to this call's, any other (constants, globals) kept.
class Renaming {
public:
    explicit Renaming(IrBuilder* builder) : builder_(builder) {}

    ir::ValueId first_value = 0;
    std::vector<ir::ValueId> values;  // from first_value on
    IdPairs argument_values;
    uint32_t first_variable = 0;
    uint32_t new_first_variable = 0;
    uint32_t variable_count = 0;
    IdPairs argument_variables;

    ir::ValueId Value(ir::ValueId value) const {
        if (value == ir::kNoValue) return value;
        if (value >= first_value && value - first_value < values.size())
            return values[value - first_value];
        return Renamed(argument_values, value);
    }
    uint32_t Variable(uint32_t variable) const {
        if (variable >= first_variable && variable - first_variable < variable_count)
            return new_first_variable + (variable - first_variable);
        return Renamed(argument_variables, variable);
    }
    // Appends copies of [first, last) to `to`, which has room for them, and tells the builder.
    void CopyInto(const ir::Node* first, const ir::Node* last, ir::Block* to) const {
        for (; first != last; ++first) {
            // Made from the template's plain parts, then renamed: no default node to overwrite.
            to->push_back(ir::Node{first->kind, first->instruction, first->store, nullptr, nullptr,
                                   first->discard_condition, first->where});
            Copy(*first, &to->back());
        }
    }

private:
    void CopyBlock(const ir::Block& from, ir::Block* to) const {
        to->reserve(from.size());
        CopyInto(from.data(), from.data() + from.size(), to);
    }
    void Copy(const ir::Node& from, ir::Node* to) const {
        ir::Node& node = *to;
        node.discard_condition = Value(from.discard_condition);
        switch (from.kind) {
            case ir::Node::Kind::kInstruction:
                node.instruction.result = Value(from.instruction.result);
                for (ir::ValueId& operand : node.instruction.operands) operand = Value(operand);
                if (node.instruction.op == ir::Op::kLoad)
                    node.instruction.variable = Variable(from.instruction.variable);
                break;
            case ir::Node::Kind::kStore:
                node.store.variable = Variable(from.store.variable);
                node.store.index = Value(from.store.index);
                node.store.value = Value(from.store.value);
                break;
            case ir::Node::Kind::kIf:
                node.if_node = std::make_unique<ir::IfNode>();
                node.if_node->condition = Value(from.if_node->condition);
                node.if_node->flatten = from.if_node->flatten;
                CopyBlock(from.if_node->then_block, &node.if_node->then_block);
                CopyBlock(from.if_node->else_block, &node.if_node->else_block);
                break;
            case ir::Node::Kind::kLoop:
                node.loop = std::make_unique<ir::LoopNode>();
                node.loop->unroll = from.loop->unroll;
                CopyBlock(from.loop->body, &node.loop->body);
                CopyBlock(from.loop->continuing, &node.loop->continuing);
                break;
            default: break;
        }
        builder_->NoteCopied(node);
    }

    IrBuilder* builder_;
};

}  // namespace

bool Lowerer::ArgumentsCopyable(size_t first_argument) const {
    std::vector<ir::ValueId> parts;
    for (size_t i = first_argument; i < call_arguments_.size(); ++i) {
        const Binding& binding = call_arguments_[i].binding;
        if (binding.kind != Binding::Kind::kValue) continue;
        for (ir::ValueId part : binding.value.parts) {
            if (b_.IsConstant(part)) continue;
            if (part < global_values_end_) return false;
            parts.push_back(part);
        }
    }
    std::sort(parts.begin(), parts.end());
    return std::adjacent_find(parts.begin(), parts.end()) == parts.end();
}

const CallTemplate* Lowerer::FindCallTemplate(const FunctionDecl* function, const Frame& frame,
                                              size_t first_argument) const {
    const auto known = templates_of_function_.find(function);
    if (known == templates_of_function_.end()) return nullptr;
    const size_t count = call_arguments_.size() - first_argument;
    for (const CallTemplate* candidate : known->second) {
        if (candidate->return_type != frame.return_type ||
            candidate->in_case_list != in_case_list_ || nesting_ > candidate->nesting ||
            candidate->arguments.size() != count)
            continue;
        bool same = true;
        for (size_t i = 0; i < count && same; ++i)
            same =
                SameShape(candidate->arguments[i], call_arguments_[first_argument + i].binding, b_);
        if (same && ArgumentsCopyable(first_argument)) return candidate;
    }
    return nullptr;
}

void Lowerer::CopyCallTemplate(const CallTemplate& known, size_t first_argument, Frame* frame) {
    Renaming renaming(&b_);
    renaming.first_value = known.first_value;
    renaming.values.resize(known.value_count);
    for (size_t i = 0; i < known.value_count; ++i) {
        const ir::ValueId made = known.first_value + static_cast<ir::ValueId>(i);
        renaming.values[i] =
            b_.IsConstant(made) ? made : b_.CopiedValue(program_->values[made].type);
    }
    for (size_t a = 0; a < known.arguments.size(); ++a) {
        const Binding& recorded = known.arguments[a];
        const Binding& now = call_arguments_[first_argument + a].binding;
        if (now.kind == Binding::Kind::kValue) {
            for (size_t i = 0; i < now.value.parts.size(); ++i)
                renaming.argument_values.push_back({recorded.value.parts[i], now.value.parts[i]});
        } else if (now.kind == Binding::Kind::kVariables) {
            for (size_t i = 0; i < now.variables.size(); ++i)
                renaming.argument_variables.push_back({recorded.variables[i], now.variables[i]});
        }
    }
    std::sort(renaming.argument_values.begin(), renaming.argument_values.end());
    std::sort(renaming.argument_variables.begin(), renaming.argument_variables.end());
    std::vector<ir::Variable>& variables = program_->variables;
    renaming.first_variable = known.first_variable;
    renaming.new_first_variable = static_cast<uint32_t>(variables.size());
    renaming.variable_count = static_cast<uint32_t>(known.variable_count);
    MakeRoom(&variables, known.variable_count);
    for (size_t i = 0; i < known.variable_count; ++i)
        variables.push_back(variables[known.first_variable + i]);

    // The body may sit in the block the copy goes to: make room first, then read it.
    ir::Block* block = b_.block();
    MakeRoom(block, known.count);
    const ir::Node* first = known.block->data() + known.start;
    renaming.CopyInto(first, first + known.count, block);

    frame->result.type = known.result.type;
    frame->result.columns = known.result.columns;
    for (ir::ValueId part : known.result.parts)
        frame->result.parts.push_back(renaming.Value(part), &spill_);
    for (uint32_t variable : known.result_variables)
        frame->result_variables.push_back(renaming.Variable(variable), &spill_);
}

CallTemplateMark Lowerer::MarkCallTemplate() const {
    CallTemplateMark mark;
    mark.values = program_->values.size();
    mark.variables = program_->variables.size();
    mark.messages = diagnostics_->list().size();
    mark.prologue = prologue_.size();
    mark.uniforms = program_->uniforms.size();
    mark.inputs = program_->inputs.size();
    mark.pending = pending_.size();
    mark.dynamic_stores = dynamic_stores_;
    mark.object_events = object_events_;
    mark.in_case_list = in_case_list_;
    return mark;
}

void Lowerer::RecordCallTemplate(const FunctionDecl* function, const Frame& frame,
                                 size_t first_argument, const CallTemplateMark& mark) {
    std::vector<CallTemplate*>& known = templates_of_function_[function];
    if (known.size() >= kTemplatesPerFunction) return;
    if (diagnostics_->list().size() != mark.messages || prologue_.size() != mark.prologue ||
        program_->uniforms.size() != mark.uniforms || program_->inputs.size() != mark.inputs ||
        pending_.size() != mark.pending || dynamic_stores_ != mark.dynamic_stores ||
        object_events_ != mark.object_events || !ArgumentsCopyable(first_argument))
        return;
    const ir::Block& block = *frame.body_block;
    if (block.size() < frame.start_index) return;

    CallTemplate& made = call_templates_.emplace_back();
    made.return_type = frame.return_type;
    made.nesting = nesting_;
    made.in_case_list = mark.in_case_list;
    for (size_t i = first_argument; i < call_arguments_.size(); ++i)
        made.arguments.push_back(call_arguments_[i].binding);
    made.block = &block;
    made.start = frame.start_index;
    made.count = block.size() - frame.start_index;
    made.first_value = static_cast<ir::ValueId>(mark.values);
    made.value_count = program_->values.size() - mark.values;
    made.first_variable = static_cast<uint32_t>(mark.variables);
    made.variable_count = program_->variables.size() - mark.variables;
    made.result = frame.result;
    made.result_variables = frame.result_variables;
    known.push_back(&made);
    templates_in_block_[&block].push_back(&made);
}

void Lowerer::ShiftCallTemplates(const ir::Block* block, size_t index) {
    const auto known = templates_in_block_.find(block);
    if (known == templates_in_block_.end()) return;
    for (CallTemplate* moved : known->second)
        if (moved->start >= index) ++moved->start;
}

}  // namespace hlsl::lower
