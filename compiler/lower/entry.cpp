// The entry point: parameters with semantics read inputs, the return value
// and out parameters feed the outputs, uniform parameters and samplers are
// set like globals. Semantic analysis has checked every form against
// entry_signature_table.h; this reads what each one means.
#include "lower/lowering_context.h"
#include "semantic/entry_signature_table.h"

namespace hlsl::lower {

namespace {

const Type* Innermost(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type;
}

uint32_t ElementCount(const Type* type) {
    uint32_t count = 1;
    for (; type && type->cls == TypeClass::kArray; type = type->element)
        count *= type->array_length;
    return count;
}

}  // namespace

// Input register `index` of `semantic`, `width` components of it.
ir::ValueId Lowerer::LoadInputRegister(ir::Input::Semantic semantic, uint32_t index, uint8_t width,
                                       SourceLocation where) {
    uint32_t input = 0;
    for (; input < program_->inputs.size(); ++input) {
        const ir::Input& known = program_->inputs[input];
        if (known.semantic == semantic && known.index == index) break;
    }
    if (input == program_->inputs.size()) {
        ir::Input added;
        added.semantic = semantic;
        added.index = index;
        added.where = where;
        added.type = {ir::Scalar::kFloat, width};
        program_->inputs.push_back(added);
    }
    ir::Input& used = program_->inputs[input];
    used.type.width = std::max(used.type.width, width);
    return b_.LoadInput(input, width);
}

// The parts of an input parameter of `type`, read from the inputs its semantics name.
RValue Lowerer::InputValue(const Type* type, const std::string& semantic, SourceLocation where,
                           const std::string& what) {
    const Type* element = Innermost(type);
    if (element->cls == TypeClass::kStruct && element->structure) {
        // Every element of an array of structs reads the same registers.
        RValue one;
        for (const StructField& field : element->structure->fields) {
            const RValue inner = InputValue(field.type, field.semantic, where,
                                            "field '" + field.name + "' of " + what);
            for (ir::ValueId part : inner.parts) one.parts.push_back(part, &spill_);
        }
        RValue value;
        value.type = type;
        for (uint32_t e = 0; e < ElementCount(type); ++e)
            for (ir::ValueId part : one.parts) value.parts.push_back(part, &spill_);
        return value;
    }
    const semantic::entry::SemanticName name = semantic::entry::ParseSemantic(semantic);
    const semantic::entry::SemanticForm* form = semantic::entry::FindInput(name.base);
    if (!form || !element->IsNumeric()) {
        Error(where, what + ": '" + semantic + "' is not a pixel shader input");
        return ZeroValue(type);
    }
    // Array elements take consecutive registers; a matrix one per column (row_major: row).
    const bool matrix = element->cls == TypeClass::kMatrix;
    const bool by_rows = !matrix || element->row_major;
    const uint32_t registers = !matrix ? 1 : element->row_major ? element->rows : element->cols;
    const uint8_t width = static_cast<uint8_t>(!matrix              ? element->ComponentCount()
                                               : element->row_major ? element->cols
                                                                    : element->rows);
    const ir::Type row = IrType(element);
    RValue value;
    value.type = type;
    uint32_t index = name.index;
    for (uint32_t e = 0; e < ElementCount(type); ++e, index += registers) {
        ir::ValueId loaded[4];
        for (uint32_t r = 0; r < registers; ++r) {
            ir::Input::Semantic input = ir::Input::Semantic::kTexcoord;
            switch (semantic::entry::InputMeaning(*form, index + r)) {
                case semantic::entry::Meaning::kColor: input = ir::Input::Semantic::kColor; break;
                case semantic::entry::Meaning::kPosition:
                    input = ir::Input::Semantic::kPosition;
                    break;
                case semantic::entry::Meaning::kFace: input = ir::Input::Semantic::kFace; break;
                case semantic::entry::Meaning::kVertexPosition:
                    input = ir::Input::Semantic::kVertexPosition;
                    break;
                case semantic::entry::Meaning::kUnfed:
                    loaded[r] = b_.Zero({ir::Scalar::kFloat, width});
                    continue;
                default: break;
            }
            loaded[r] = LoadInputRegister(input, index + r, width, where);
            if (row.scalar == ir::Scalar::kBool && input == ir::Input::Semantic::kFace)
                loaded[r] = b_.Binary(ir::Op::kGreater, loaded[r], b_.Zero(b_.TypeOf(loaded[r])));
        }
        const uint32_t rows = matrix ? element->rows : 1;
        for (uint32_t r = 0; r < rows; ++r) {
            ir::ValueId part = loaded[r];
            if (!by_rows) {
                ir::ValueId columns[4];
                for (uint32_t c = 0; c < registers; ++c)
                    columns[c] = b_.Component(loaded[c], static_cast<uint8_t>(r));
                part = b_.Construct({ir::Scalar::kFloat, row.width}, columns, registers);
            }
            value.parts.push_back(b_.Convert(part, row.scalar), &spill_);
        }
    }
    return value;
}

// Output variables for the parts of `type` from `first_part` on.
void Lowerer::AddOutputs(const Type* type, const std::string& semantic, SourceLocation where,
                         const std::string& what, uint32_t first_part,
                         std::vector<OutputLeaf>* leaves) {
    if (type->cls == TypeClass::kStruct && type->structure) {
        uint32_t part = first_part;
        for (const StructField& field : type->structure->fields) {
            AddOutputs(field.type, field.semantic, where, what + ", field '" + field.name + "',",
                       part, leaves);
            part += static_cast<uint32_t>(LayoutOf(field.type).parts.size());
        }
        return;
    }
    const semantic::entry::SemanticName name = semantic::entry::ParseSemantic(semantic);
    const semantic::entry::SemanticForm* form = semantic::entry::FindOutput(name.base);
    if (!form) {
        Error(where, what + ": '" + semantic + "' is not a pixel shader output");
        return;
    }
    const bool colour = form->meaning == semantic::entry::Meaning::kColorOutput;
    const bool depth = !colour;
    // Array elements write consecutive colours; a matrix of up to four components writes
    // them all, rows first.
    const Type* element = Innermost(type);
    const uint32_t rows = element->cls == TypeClass::kMatrix ? element->rows : 1;
    for (uint32_t k = 0; k < ElementCount(type); ++k) {
        const uint32_t index = name.index + k;
        const uint8_t width = depth ? 1 : static_cast<uint8_t>(element->ComponentCount());
        const uint32_t variable = NewVariable(depth ? "depth" : "color" + std::to_string(index),
                                              {ir::Scalar::kFloat, width}, 0);
        ir::Variable& output = program_->variables[variable];
        output.role = ir::Variable::Role::kOutput;
        output.output = colour ? ir::Variable::Output::kColor : ir::Variable::Output::kDepth;
        output.output_index = colour ? index : 0;
        if (colour)
            program_->color_outputs |= 1u << index;
        else
            program_->writes_depth = true;
        leaves->push_back({first_part + k * rows, rows, variable});
    }
}

void Lowerer::WriteEntryOutputs(const RValue* return_value) {
    const auto write = [&](const std::vector<OutputLeaf>& leaves, const RValue& value) {
        for (const OutputLeaf& leaf : leaves) {
            if (leaf.part + leaf.parts > value.parts.size()) continue;
            const ir::Type type = program_->variables[leaf.variable].type;
            ir::ValueId written = value.parts[leaf.part];
            if (leaf.parts > 1) {
                ComponentStream stream;
                for (uint32_t p = 0; p < leaf.parts; ++p)
                    for (uint8_t c = 0; c < b_.TypeOf(value.parts[leaf.part + p]).width; ++c)
                        stream.push_back({value.parts[leaf.part + p], c}, &spill_);
                written = Single(Pack(VectorType(ScalarKind::kFloat, type.width), stream, 0));
            }
            b_.Store(leaf.variable, ir::kNoValue, b_.Fit(written, type), IrBuilder::kIdentity);
        }
    };
    if (return_value) write(return_outputs_, Rows(*return_value));
    for (const EntryOutParameter& parameter : out_parameters_) {
        const Binding* binding = FindBinding(parameter.decl);
        if (binding) write(parameter.leaves, Load(PlaceOfBinding(*binding, parameter.decl->type)));
    }
}

void Lowerer::LowerEntry(const FunctionDecl* entry) {
    Frame frame;
    frame.function = entry;
    frame.facts = &FactsOf(entry);
    frame.is_entry = true;
    frame.return_type = entry->return_type.resolved;
    frame.body_block = b_.block();
    frames_.push_back(&frame);

    const Type* returns = frame.return_type;
    if (returns && returns->cls != TypeClass::kVoid) {
        if (entry->return_semantic.empty() && returns->cls != TypeClass::kStruct)
            Error(entry->where, "'" + entry->name + "': function return value missing semantics");
        else
            AddOutputs(returns, entry->return_semantic, entry->where,
                       "'" + entry->name + "': the return value", 0, &return_outputs_);
    }
    for (const auto& parameter : entry->parameters) {
        const VarDecl* decl = parameter.get();
        const Type* type = decl->type;
        if (!type) continue;
        const uint32_t modifiers = decl->type_syntax.modifiers;
        const Type* inner = Innermost(type);
        if (inner->cls == TypeClass::kSampler) {
            DeclareSampler(decl);
            continue;
        }
        if (modifiers & kModUniform) {
            DeclareUniform(decl, static_cast<uint32_t>(program_->uniforms.size()));
            // The entry may assign to a uniform parameter: the writes go to a copy.
            const Binding* uniform = FindBinding(decl);
            if (frame.facts->Writes(decl) && uniform && uniform->kind == Binding::Kind::kUniform) {
                Binding copy;
                copy.type = type;
                copy.kind = Binding::Kind::kVariables;
                copy.variables = NewVariables(decl->name, type);
                StoreWhole(copy.variables, type, Load(PlaceOfBinding(*uniform, type)));
                Bind(decl, copy);
            }
            continue;
        }
        if (!CheckWhole(type, decl->where)) continue;
        const std::string what = "'" + entry->name + "': parameter '" + decl->name + "'";
        const bool is_out = (modifiers & kModOut) != 0;
        const bool is_in = !is_out || (modifiers & kModIn);
        RValue input;
        if (is_in) input = InputValue(type, decl->semantic, decl->where, what);
        Binding binding;
        binding.type = type;
        if (!is_out) {
            if (frame.facts->Writes(decl) || LayoutOf(type).has_arrays) {
                binding.kind = Binding::Kind::kVariables;
                binding.variables = NewVariables(decl->name, type);
                StoreWhole(binding.variables, type, input);
            } else {
                binding.kind = Binding::Kind::kValue;
                binding.value = input;
            }
            Bind(decl, binding);
            continue;
        }
        std::vector<OutputLeaf> leaves;
        AddOutputs(type, decl->semantic, decl->where, what, 0, &leaves);
        // A float vector (or struct of them) writes its outputs directly.
        const Layout& layout = LayoutOf(type);
        bool direct = leaves.size() == layout.slots.size();
        for (size_t s = 0; direct && s < layout.slots.size(); ++s)
            direct = layout.slots[s].length == 1 && leaves[s].part == s &&
                     layout.slots[s].type == program_->variables[leaves[s].variable].type;
        binding.kind = Binding::Kind::kVariables;
        if (direct) {
            for (const OutputLeaf& leaf : leaves)
                binding.variables.push_back(leaf.variable, &spill_);
        } else {
            binding.variables = NewVariables(decl->name, type);
            out_parameters_.push_back({decl, std::move(leaves)});
        }
        if (is_in) StoreWhole(binding.variables, type, input);
        Bind(decl, binding);
    }

    if (entry->body) {
        if (entry->body->kind == StmtKind::kBlock)
            LowerStatements(static_cast<const BlockStmt*>(entry->body.get())->statements, 0, true,
                            false);
        else
            LowerStatement(entry->body.get(), true);
        if (!AlwaysExits(entry->body.get())) WriteEntryOutputs(nullptr);
    }
    frames_.pop_back();
}

}  // namespace hlsl::lower
