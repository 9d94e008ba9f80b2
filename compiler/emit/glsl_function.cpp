#include "emit/glsl_function.h"

#include "emit/glsl_emitter.h"
#include "emit/glsl_text.h"

namespace hlsl::glsl {

namespace {

using ir::Node;

void CollectConstants(const ir::Block& block, std::vector<const ir::ConstantValue*>* constants) {
    for (const Node& node : block) {
        if (node.kind == Node::Kind::kInstruction && node.instruction.op == ir::Op::kConstant &&
            node.instruction.result < constants->size())
            (*constants)[node.instruction.result] = &node.instruction.constant;
        if (node.kind == Node::Kind::kIf) {
            CollectConstants(node.if_node->then_block, constants);
            CollectConstants(node.if_node->else_block, constants);
        } else if (node.kind == Node::Kind::kLoop) {
            CollectConstants(node.loop->body, constants);
            CollectConstants(node.loop->continuing, constants);
        }
    }
}

// A continue of this loop (not of a loop nested in it) in `block`.
bool HasOwnContinue(const ir::Block& block) {
    for (const Node& node : block) {
        if (node.kind == Node::Kind::kContinue) return true;
        if (node.kind == Node::Kind::kIf && (HasOwnContinue(node.if_node->then_block) ||
                                             HasOwnContinue(node.if_node->else_block)))
            return true;
    }
    return false;
}

}  // namespace

FunctionWriter::FunctionWriter(const ir::Program& program, const Names& names, HelperSet* helpers)
    : program_(program),
      names_(names),
      helpers_(helpers),
      constants_(program.values.size(), nullptr) {
    CollectConstants(program.body, &constants_);
    value_text_.resize(program.values.size());
    for (size_t v = 0; v < program.values.size(); ++v) {
        if (!constants_[v]) {
            value_text_[v] = "t" + std::to_string(v);
            continue;
        }
        ir::ConstantValue constant = *constants_[v];
        constant.type = program.values[v].type;
        value_text_[v] = ConstantLiteral(constant);
    }
    out_.reserve(64 * program.values.size());
}

void FunctionWriter::Line(int depth, std::string_view text) {
    out_.append(static_cast<size_t>(4 * depth), ' ');
    out_ += text;
    out_ += '\n';
}

void FunctionWriter::WriteBlock(const ir::Block& block, int depth) {
    for (const Node& node : block) WriteNode(node, depth);
}

void FunctionWriter::WriteNode(const Node& node, int depth) {
    switch (node.kind) {
        case Node::Kind::kInstruction: {
            const ir::Instruction& instruction = node.instruction;
            // Constants are written where they are read.
            if (instruction.op == ir::Op::kConstant || instruction.result >= program_.values.size())
                return;
            const std::string expression = Expression(instruction);
            out_.append(static_cast<size_t>(4 * depth), ' ');
            out_ += TypeName(TypeOf(instruction.result));
            out_ += ' ';
            out_ += Value(instruction.result);
            out_ += " = ";
            out_ += expression;
            out_ += ";\n";
            return;
        }
        case Node::Kind::kStore: WriteStore(node.store, depth); return;
        case Node::Kind::kIf: WriteIf(*node.if_node, depth); return;
        case Node::Kind::kLoop: WriteLoop(*node.loop, depth); return;
        case Node::Kind::kDiscard:
            if (node.discard_condition == ir::kNoValue)
                Line(depth, "discard;");
            else
                Line(depth, "if (" + Component(node.discard_condition, 0) + ") discard;");
            return;
        case Node::Kind::kBreak:
        case Node::Kind::kContinue:
        case Node::Kind::kReturn: WriteJump(node.kind, depth); return;
    }
}

void FunctionWriter::WriteStore(const ir::StoreNode& store, int depth) {
    if (store.variable >= program_.variables.size() || store.value >= program_.values.size())
        return;
    const ir::Variable& variable = program_.variables[store.variable];
    std::string target = names_.variables[store.variable];
    if (variable.array_length > 0) {
        if (store.index == ir::kNoValue) return;
        target += "[" + Index(store.index, variable.array_length) + "]";
    }
    const ir::Type value_type = TypeOf(store.value);
    bool whole = value_type.width == variable.type.width;
    for (int i = 0; i < value_type.width; ++i) whole &= store.components[i] == i;
    if (!whole && variable.type.width > 1) target += SwizzleSuffix(store.components, value_type.width);
    Line(depth, target + " = " + Value(store.value) + ";");
}

void FunctionWriter::WriteIf(const ir::IfNode& branch, int depth) {
    const bool then_empty = branch.then_block.empty();
    const std::string condition = Component(branch.condition, 0);
    Line(depth, then_empty ? "if (!(" + condition + ")) {" : "if (" + condition + ") {");
    WriteBlock(then_empty ? branch.else_block : branch.then_block, depth + 1);
    if (!then_empty && !branch.else_block.empty()) {
        Line(depth, "} else {");
        WriteBlock(branch.else_block, depth + 1);
    }
    Line(depth, "}");
}

void FunctionWriter::WriteLoop(const ir::LoopNode& loop, int depth) {
    LoopContext context{HasOwnContinue(loop.body), next_loop_id_++};
    const std::string flag = "fx_break_" + std::to_string(context.id);
    Line(depth, "for (;;) {");
    // One budget for all loops: once it is spent, every loop ends at its top.
    Line(depth + 1, "if (fx_budget <= 0) break;");
    Line(depth + 1, "fx_budget -= 1;");
    loops_.push_back(context);
    if (context.wrapped) {
        // continue leaves the do-while and still runs the continuing block.
        Line(depth + 1, "bool " + flag + " = false;");
        Line(depth + 1, "do {");
        WriteBlock(loop.body, depth + 2);
        Line(depth + 1, "} while (false);");
        Line(depth + 1, "if (" + flag + ") break;");
    } else {
        WriteBlock(loop.body, depth + 1);
    }
    loops_.pop_back();
    // The continuing block belongs to no do-while: a jump there is the loop's own.
    loops_.push_back({false, context.id});
    WriteBlock(loop.continuing, depth + 1);
    loops_.pop_back();
    Line(depth, "}");
}

void FunctionWriter::WriteJump(Node::Kind kind, int depth) {
    if (kind == Node::Kind::kReturn) {
        for (const std::string& copy : names_.exit_copies) Line(depth, copy);
        Line(depth, "return;");
        return;
    }
    if (loops_.empty()) return;  // a jump outside any loop means nothing
    const LoopContext& loop = loops_.back();
    if (!loop.wrapped) {
        Line(depth, kind == Node::Kind::kBreak ? "break;" : "continue;");
        return;
    }
    if (kind == Node::Kind::kBreak) Line(depth, "fx_break_" + std::to_string(loop.id) + " = true;");
    Line(depth, "break;");
}

}  // namespace hlsl::glsl
