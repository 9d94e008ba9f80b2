// The entry point: parameters with semantics read inputs, the return value
// and out parameters feed the outputs (COLORn / SV_Targetn, DEPTH /
// SV_Depth), uniform parameters are uniforms. Semantics are case-insensitive
// and a missing index is 0.
#include <cctype>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

struct SemanticName {
    std::string base;  // upper case, without the index
    uint32_t index = 0;
};

SemanticName ParseSemantic(const std::string& text) {
    SemanticName name;
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    for (size_t i = 0; i < digits; ++i)
        name.base += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    for (size_t i = digits; i < text.size() && name.index < 1000; ++i)
        name.index = name.index * 10 + static_cast<uint32_t>(text[i] - '0');
    return name;
}

// Vertex data the host never feeds: they read zero.
bool IsUnfedVarying(const std::string& base) {
    static const char* const kNames[] = {"NORMAL",       "TANGENT",   "BINORMAL", "BLENDWEIGHT",
                                         "BLENDINDICES", "PSIZE",     "FOG",      "TESSFACTOR",
                                         "POSITION",     "POSITIONT", "DEPTH",    "SAMPLE"};
    for (const char* name : kNames)
        if (base == name) return true;
    return false;
}

const Type* Innermost(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type;
}

}  // namespace

// The parts of an input parameter of `type`, read from the inputs its semantics name.
RValue Lowerer::InputValue(const Type* type, const std::string& semantic, SourceLocation where,
                           const std::string& what) {
    RValue value;
    value.type = type;
    if (type->cls == TypeClass::kStruct && type->structure) {
        for (const StructField& field : type->structure->fields) {
            const RValue inner = InputValue(field.type, field.semantic, where,
                                            what + ", field '" + field.name + "',");
            for (ir::ValueId part : inner.parts) value.parts.push_back(part, &spill_);
        }
        return value;
    }
    if (type->cls != TypeClass::kScalar && type->cls != TypeClass::kVector) {
        Error(where, what + ": a " + TypeName(type) + " cannot be a pixel shader input");
        return ZeroValue(type);
    }
    if (semantic.empty()) {
        Error(where, what + " has no semantic");
        return ZeroValue(type);
    }
    const SemanticName name = ParseSemantic(semantic);
    const ir::Type part = IrType(type);
    ir::Input input;
    if (name.base == "TEXCOORD") {
        input.semantic = ir::Input::Semantic::kTexcoord;
        input.index = name.index;
    } else if (name.base == "COLOR") {
        input.semantic = ir::Input::Semantic::kColor;
        input.index = name.index;
    } else if (name.base == "VPOS") {
        input.semantic = ir::Input::Semantic::kPosition;
    } else if (name.base == "VFACE" || name.base == "SV_ISFRONTFACE") {
        input.semantic = ir::Input::Semantic::kFace;
    } else if (name.base == "SV_POSITION") {
        input.semantic = ir::Input::Semantic::kFragCoord;
    } else if (IsUnfedVarying(name.base)) {
        return ZeroValue(type);
    } else {
        Error(where, "invalid input semantic '" + semantic + "'");
        return ZeroValue(type);
    }
    uint32_t index = 0;
    for (; index < program_->inputs.size(); ++index) {
        const ir::Input& known = program_->inputs[index];
        if (known.semantic == input.semantic && known.index == input.index) break;
    }
    if (index == program_->inputs.size()) {
        input.type = {ir::Scalar::kFloat, part.width};
        program_->inputs.push_back(input);
    }
    ir::Input& used = program_->inputs[index];
    used.type.width = std::max(used.type.width, part.width);
    ir::ValueId loaded = b_.LoadInput(index, part.width);
    if (part.scalar == ir::Scalar::kBool && input.semantic == ir::Input::Semantic::kFace)
        loaded = b_.Binary(ir::Op::kGreater, loaded, b_.Zero(b_.TypeOf(loaded)));
    value.parts.push_back(b_.Convert(loaded, part.scalar), &spill_);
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
    if (semantic.empty()) {
        Error(where, what + " has no semantic");
        return;
    }
    const SemanticName name = ParseSemantic(semantic);
    const bool colour = name.base == "COLOR" || name.base == "SV_TARGET";
    const bool depth = name.base == "DEPTH" || name.base == "SV_DEPTH";
    if (!colour && !depth) {
        Error(where, "invalid output semantic '" + semantic + "'");
        return;
    }
    const Type* element = Innermost(type);
    const uint32_t count =
        type->cls == TypeClass::kArray ? static_cast<uint32_t>(LayoutOf(type).parts.size()) : 1;
    // A matrix of up to four components writes them all, rows first.
    const uint32_t rows = element->cls == TypeClass::kMatrix ? element->rows : 1;
    if (!element->IsNumeric() || element->ComponentCount() > 4 || (depth && count > 1)) {
        Error(where, what + ": a " + TypeName(type) + " cannot be an output");
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = name.index + k;
        if (colour && index >= 4) {
            Error(where, "'" + semantic + "': ps_3_0 has 4 colour outputs, COLOR0 to COLOR3");
            return;
        }
        for (const ir::Variable& existing : program_->variables) {
            if (existing.role == ir::Variable::Role::kOutput &&
                existing.output ==
                    (colour ? ir::Variable::Output::kColor : ir::Variable::Output::kDepth) &&
                (depth || existing.output_index == index)) {
                Error(where, "output semantic '" + semantic + "' is written twice");
                return;
            }
        }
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
