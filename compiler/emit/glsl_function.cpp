/*
 * Walks the program's blocks and appends GLSL statements in order to one buffer. The constructor
 * makes the constants' literals and finds the values to inline; WriteBlock then hands nodes to
 * WriteNode, whose writers come back to WriteBlock for branches and loop bodies. Text that reads
 * values is written inside Statement, which starts over with temporaries when an inlined value
 * comes out twice. Loops draw on the shared fx_budget, and the loops_ stack tells a jump how to
 * leave the loop around it.
 */
#include "emit/glsl_function.h"

#include <algorithm>

#include "emit/glsl_emitter.h"
#include "optimize/loop_shapes.h"

namespace hlsl::emit {

namespace {

using ir::Node;

// A continue of this loop (not of a loop nested in it) in `block`.
bool HasOwnContinue(const ir::Block& block) {
    for (const Node& node : block) {
        if (node.kind == Node::Kind::kContinue) return true;
        // An if does not catch a continue, so its branches are searched. A nested loop does, so it
        // is passed over.
        if (node.kind == Node::Kind::kIf &&
            (HasOwnContinue(node.if_node->then_block) || HasOwnContinue(node.if_node->else_block)))
            return true;
    }
    return false;
}

}  // namespace

// Keeps references to the program and the names, and pointers to constants inside the program, so
// both must outlive the writer and stay in place.
FunctionWriter::FunctionWriter(const ir::Program& program, const Names& names, HelperSet* helpers)
    : program_(program),
      names_(names),
      helpers_(helpers),
      constants_(program.values.size(), nullptr),
      inlined_(FindInlineValues(program)),
      written_in_(program.values.size(), 0),
      texts_(program.values.size()),
      value_text_(8 * program.values.size() + 256),
      out_(48 * program.values.size() + 256) {
    // Must run before any text is written: the expression writers find constants through
    // constants_ and their literals through texts_.
    CollectConstants(program.body);
}

// Every constant's literal is made once, typed as its value.
void FunctionWriter::CollectConstants(const ir::Block& block) {
    for (const Node& node : block) {
        if (node.kind == Node::Kind::kInstruction && node.instruction.op == ir::Op::kConstant &&
            node.instruction.result < constants_.size()) {
            const ir::ValueId value = node.instruction.result;
            constants_[value] = &node.instruction.constant;
            ir::ConstantValue typed = node.instruction.constant;
            typed.type = TypeOf(value);
            // Noted as an offset, not a pointer, so it stays right if the buffer moves as it
            // grows.
            const size_t start = value_text_.Size();
            ConstantLiteral(typed, value_text_);
            texts_[value] = {static_cast<uint32_t>(start),
                             static_cast<uint32_t>(value_text_.Size() - start)};
        }
        if (node.kind == Node::Kind::kIf) {
            CollectConstants(node.if_node->then_block);
            CollectConstants(node.if_node->else_block);
        } else if (node.kind == Node::Kind::kLoop) {
            CollectConstants(node.loop->body);
            CollectConstants(node.loop->continuing);
        }
    }
}

Out& FunctionWriter::Indent(int depth) { return out_.Spaces(static_cast<size_t>(4 * depth)); }

void FunctionWriter::Line(int depth, std::string_view text) { Indent(depth) << text << '\n'; }

void FunctionWriter::WriteBlock(const ir::Block& block, int depth) {
    for (const Node& node : block) {
        // Constants and inlined values are written where they are read.
        const ir::Instruction& instruction = node.instruction;
        // An instruction whose result lies outside the value table is dropped here too, before
        // inlined_ is indexed with it.
        if (node.kind == Node::Kind::kInstruction &&
            (instruction.op == ir::Op::kConstant || instruction.result >= program_.values.size() ||
             inlined_[instruction.result]))
            continue;
        // Matches by the block's address, so the loop's own block hides its bounds while blocks
        // nested in it do not.
        if (&block == hiding_block_ && optimize::IsExitTest(node)) {
            in_hidden_test_ = true;
            WriteNode(node, depth);
            in_hidden_test_ = false;
            continue;
        }
        WriteNode(node, depth);
    }
}

// `write` may run several times, so it must append its text to out_ and do nothing that a second
// run would spoil.
template <class Write>
void FunctionWriter::Statement(int depth, Write&& write) {
    size_t start = out_.Size();
    for (;;) {
        // A new number for each attempt makes the marks in written_in_ stale at once, without
        // clearing them.
        ++statement_;
        repeated_.clear();
        write();
        if (repeated_.empty()) return;
        out_.Truncate(start);
        // Operands before the values made of them.
        std::vector<ir::ValueId> repeated = repeated_;
        // Sorts a copy because Temporary runs Statement itself, which clears repeated_.
        std::sort(repeated.begin(), repeated.end());
        for (ir::ValueId value : repeated) {
            const ir::Instruction* instruction = inlined_[value];
            // A value written three times is listed twice, and a temporary made earlier in this
            // loop may have needed it as well; by then it has its name.
            if (!instruction) continue;
            // From here on readers use the name. WriteBlock already skipped the defining node, so
            // the temporary is its one definition.
            inlined_[value] = nullptr;
            Temporary(*instruction, depth);
        }
        // Moves past the new temporaries so that another attempt keeps them. The loop ends because
        // each retry leaves fewer inlined values.
        start = out_.Size();
    }
}

void FunctionWriter::Name(const ir::Instruction& instruction) {
    // A value that already has text keeps it, whether a name or a constant's literal.
    if (instruction.result >= texts_.size() || texts_[instruction.result].size > 0) return;
    const size_t start = value_text_.Size();
    value_text_ << 't' << instruction.result;
    texts_[instruction.result] = {static_cast<uint32_t>(start),
                                  static_cast<uint32_t>(value_text_.Size() - start)};
}

void FunctionWriter::Temporary(const ir::Instruction& instruction, int depth) {
    // The name must exist first, because Value reads it from texts_ as the declaration is written.
    Name(instruction);
    Statement(depth, [&] {
        Indent(depth) << TypeName(TypeOf(instruction.result)) << ' ' << Value(instruction.result)
                      << " = ";
        Expression(instruction, out_);
        out_ << ";\n";
    });
}

void FunctionWriter::WriteNode(const Node& node, int depth) {
    switch (node.kind) {
        case Node::Kind::kInstruction: Temporary(node.instruction, depth); return;
        case Node::Kind::kStore: Statement(depth, [&] { WriteStore(node.store, depth); }); return;
        case Node::Kind::kIf: WriteIf(*node.if_node, depth); return;
        case Node::Kind::kLoop: WriteLoop(*node.loop, depth); return;
        case Node::Kind::kDiscard:
            if (node.discard_condition == ir::kNoValue) {
                Line(depth, "discard;");
                return;
            }
            Statement(depth, [&] {
                Indent(depth) << "if (";
                // GLSL's if needs a single bool, so component 0 of the condition is taken.
                Component(node.discard_condition, 0, out_);
                out_ << ") discard;\n";
            });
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
    // An array store without an index has no element to write and gives no statement.
    if (variable.array_length > 0 && store.index == ir::kNoValue) return;
    Indent(depth) << names_.variables[store.variable];
    if (variable.array_length > 0) {
        out_ << '[';
        Index(store.index, variable.array_length, out_);
        out_ << ']';
    }
    const ir::Type value_type = TypeOf(store.value);
    // The mask can be left out only if the value covers the variable in order. A float2 stored to
    // components 0 and 1 of a float4 still needs .xy.
    bool whole = value_type.width == variable.type.width;
    for (int i = 0; i < value_type.width; ++i) whole &= store.components[i] == i;
    if (!whole && variable.type.width > 1) out_.Swizzle(store.components, value_type.width);
    out_ << " = ";
    Read(store.value, out_);
    out_ << ";\n";
}

void FunctionWriter::WriteIf(const ir::IfNode& branch, int depth) {
    const bool then_empty = branch.then_block.empty();
    // Only the header is inside Statement: temporaries land before the if, and a retry does not
    // write the branches again.
    Statement(depth, [&] {
        Indent(depth) << (then_empty ? "if (!(" : "if (");
        Component(branch.condition, 0, out_);
        out_ << (then_empty ? ")) {\n" : ") {\n");
    });
    in_hidden_test_ = false;  // the branches are no longer the test
    // With an empty then block the else block takes its place under the negated condition.
    WriteBlock(then_empty ? branch.else_block : branch.then_block, depth + 1);
    if (!then_empty && !branch.else_block.empty()) {
        Line(depth, "} else {");
        WriteBlock(branch.else_block, depth + 1);
    }
    Line(depth, "}");
}

void FunctionWriter::WriteLoop(const ir::LoopNode& loop, int depth) {
    // Only the body is searched, since the continuing block is written outside the do-while. Ids
    // are not reused, so the break flags of nested loops stay apart.
    const LoopContext context{HasOwnContinue(loop.body), next_loop_id_++};
    // One budget for all loops: once it is spent, every loop ends at its top. A loop that
    // ends by itself within a known count is checked once, as it starts: the driver then
    // sees one exit where it would see two on every trip.
    if (loop.counted_trips > 0) {
        Line(depth, "if (fx_budget > 0) for (;;) {");
    } else {
        Line(depth, "for (;;) {");
        // Tests <= 0 because a counted loop takes its trips without checking: entered with 1 left,
        // four trips bring the budget to -3.
        Line(depth + 1, "if (fx_budget <= 0) break;");
    }
    Line(depth + 1, "fx_budget -= 1;");
    loops_.push_back(context);
    if (context.wrapped) {
        // continue leaves the do-while and still runs the continuing block.
        Indent(depth + 1) << "bool fx_break_" << context.id << " = false;\n";
        // The flag is declared inside the for, so it is false again on each trip. A break in the
        // body sets it and leaves the do-while, and the test below then leaves the for.
        Line(depth + 1, "do {");
        WriteLoopBlock(loop.body, loop.hides_count, depth + 2);
        Line(depth + 1, "} while (false);");
        Indent(depth + 1) << "if (fx_break_" << context.id << ") break;\n";
    } else {
        // Without a continue of its own the body can reach the continuing block directly, so no
        // do-while is needed.
        WriteLoopBlock(loop.body, loop.hides_count, depth + 1);
    }
    loops_.pop_back();
    // The continuing block belongs to no do-while: a jump there is the loop's own.
    loops_.push_back({false, context.id});
    WriteLoopBlock(loop.continuing, loop.hides_count, depth + 1);
    loops_.pop_back();
    Line(depth, "}");
}

void FunctionWriter::WriteLoopBlock(const ir::Block& block, bool hide_bounds, int depth) {
    // Restored at the end, so exit tests that follow a nested loop in the outer block are still
    // hidden.
    const ir::Block* outer = hiding_block_;
    hiding_block_ = hide_bounds ? &block : nullptr;
    WriteBlock(block, depth);
    hiding_block_ = outer;
}

void FunctionWriter::WriteJump(Node::Kind kind, int depth) {
    if (kind == Node::Kind::kReturn) {
        // Written just for return nodes; a body that runs off its end gets no copies here.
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
    // Both jumps leave the do-while with break. Only a real break sets the flag, so a continue
    // goes on to the continuing block.
    if (kind == Node::Kind::kBreak) Indent(depth) << "fx_break_" << loop.id << " = true;\n";
    Line(depth, "break;");
}

}  // namespace hlsl::emit
