// The entry point: found by name; its inputs and outputs carry semantics that
// ps_3_0 has (COLOR0..3, SV_Target0..3, DEPTH; VPOS, VFACE, SV_Position and
// ten input registers); its `uniform` parameters are set like globals.
#include <cctype>

#include "semantic/analysis.h"

namespace hlsl::sema {

namespace {

// Picks the function that serves as entry point and checks that its signature fits the pixel
// shader's inputs and outputs. FindEntry supplies the definition that CheckEntry then walks,
// return value first and parameters after. Both semantic checkers descend into structs until they
// reach something that carries a semantic. The depth flag and colour mask are shared by the return
// value and all out parameters, so a clash between them is noticed, while input registers are
// added up and compared with the limit at the end. Problems are reported through Error and the
// walk goes on.
constexpr uint32_t kInputRegisters = 10;
constexpr uint32_t kColourOutputs = 4;

struct Semantic {
    std::string name;  // upper case, without the index
    // Stays 0 when no number is written, so COLOR and COLOR0 are the same semantic.
    uint32_t index = 0;
    // The spelling from the source, kept for error messages.
    std::string written;
};

// Splits off the trailing digits and ignores case: "sv_Target2" gives the name SV_TARGET and the
// index 2.
Semantic ParseSemantic(const std::string& text) {
    Semantic semantic;
    semantic.written = text;
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    for (size_t i = 0; i < digits; ++i)
        semantic.name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // At most four digits reach std::stoul, so the value is at most 9999 and cannot overflow. An
    // empty string would make it throw, hence the test below.
    const std::string number = text.substr(digits, 4);
    semantic.index = number.empty() ? 0 : static_cast<uint32_t>(std::stoul(number));
    return semantic;
}

// Half counts as float here, and the type must have exactly one row.
bool IsFloatVector(const Type* type, uint32_t size) {
    const bool float_kind = type->scalar == ScalarKind::kFloat || type->scalar == ScalarKind::kHalf;
    return float_kind && type->IsNumeric() && type->rows == 1 && type->cols == size &&
           (size > 1 || type->cls != TypeClass::kMatrix);
}

}  // namespace

// Returns null after reporting the error; CheckEntry dereferences its argument, so it must not be
// called with that null.
FunctionDecl* Analysis::FindEntry(const std::string& name) {
    if (std::vector<FunctionDecl*>* overloads = FindFunctions(name)) {
        for (FunctionDecl* function : *overloads) {
            // An overload may be a mere prototype. It then stands for its linked definition, and
            // is skipped if it has none; the first overload that leads to a body wins.
            FunctionDecl* definition = function->body ? function : function->definition;
            if (definition) return definition;
        }
    }
    Error(SourceLocation{}, "entry point '" + name + "' not found");
    return nullptr;
}

void Analysis::CheckEntry(FunctionDecl* entry, AnalyzedShader* shader) {
    shader->entry = entry;
    bool has_depth = false;
    uint32_t colours = 0;
    const Type* returned = entry->return_type.resolved;
    if (returned && returned->cls != TypeClass::kVoid && returned->cls != TypeClass::kError) {
        // A struct may go without a semantic of its own because its fields carry them; any other
        // returned value has nowhere else to get one.
        if (returned->cls != TypeClass::kStruct && entry->return_semantic.empty()) {
            Error(entry->where, "'" + entry->name + "' returns a value without an output semantic");
        } else {
            CheckOutputSemantics(
                returned, entry->return_semantic,
                entry->return_semantic.empty() ? entry->where : entry->return_semantic_where,
                *entry, &has_depth, &colours);
        }
    }
    uint32_t inputs = 0;
    for (auto& parameter : entry->parameters) {
        VarDecl& p = *parameter;
        const uint32_t modifiers = p.type_syntax.modifiers;
        // Tested before the type and the semantic, so a uniform parameter is listed even if its
        // type is in error, needs no semantic and takes no input register.
        if (modifiers & kModUniform) {
            p.is_uniform = true;
            shader->uniform_parameters.push_back(&p);
            continue;
        }
        if (!p.type || p.type->cls == TypeClass::kError) continue;
        const bool is_out = (modifiers & kModOut) != 0;
        // No modifier means input, out alone means output, and both together mean both. Such a
        // parameter goes through the two checks below and also counts towards the input registers.
        const bool is_in = !is_out || (modifiers & kModIn);
        const SourceLocation where = p.semantic.empty() ? p.where : p.semantic_where;
        if (is_out) {
            if (p.semantic.empty() && p.type->cls != TypeClass::kStruct)
                Error(p.where,
                      "'" + p.name + "' : an output of '" + entry->name + "' needs a semantic");
            else
                CheckOutputSemantics(p.type, p.semantic, where, *entry, &has_depth, &colours);
        }
        if (is_in) {
            if (p.semantic.empty() && p.type->cls != TypeClass::kStruct)
                Error(p.where,
                      "'" + p.name + "' : an input of '" + entry->name + "' needs a semantic");
            else
                inputs += CheckInputSemantics(p.type, p.semantic, nullptr, where);
        }
    }
    // The limit covers all parameters together, so it waits for the loop to finish: ten float4
    // inputs fit, an eleventh gives 11 > 10.
    if (inputs > kInputRegisters)
        Error(entry->where, "'" + entry->name + "' needs " + std::to_string(inputs) +
                                " input registers, but ps_3_0 has " +
                                std::to_string(kInputRegisters));
}

// A struct that has a semantic itself is not opened but checked as a single value. The location
// passed in is handed down unchanged, so errors in nested fields point at the parameter or return
// value.
void Analysis::CheckOutputSemantics(const Type* type, const std::string& semantic,
                                    SourceLocation where, const FunctionDecl& entry,
                                    bool* has_depth, uint32_t* colours) {
    if (type->cls == TypeClass::kStruct && semantic.empty()) {
        for (const StructField& field : type->structure->fields) {
            if (field.semantic.empty() && field.type->cls != TypeClass::kStruct) {
                Error(where, "'" + field.name + "' of '" + TypeName(type) + "' is an output of '" +
                                 entry.name + "' without a semantic");
                // Goes on to the next field, so that one missing semantic does not hide other
                // errors.
                continue;
            }
            CheckOutputSemantics(field.type, field.semantic, where, entry, has_depth, colours);
        }
        return;
    }
    if (type->cls == TypeClass::kError) return;
    const Semantic parsed = ParseSemantic(semantic);
    if (parsed.name == "COLOR" || parsed.name == "SV_TARGET") {
        // Besides rejecting COLOR4 and above, this keeps the shift below within the four bits of
        // the mask.
        if (parsed.index >= kColourOutputs) {
            Error(where, "'" + parsed.written + "' is not an output of ps_3_0: colours are " +
                             parsed.name + "0 to " + parsed.name + "3");
            return;
        }
        if (!type->IsNumeric() || type->ComponentCount() > 4) {
            Error(where,
                  "a colour output must have up to 4 components, not '" + TypeName(type) + "'");
            return;
        }
        // COLOR and SV_Target share the mask: COLOR1 and SV_Target1 both give bit 2, so using the
        // two together is reported as written twice.
        const uint32_t bit = 1u << parsed.index;
        if (*colours & bit)
            Error(where, "colour output " + std::to_string(parsed.index) + " is written twice");
        *colours |= bit;
        return;
    }
    // A depth semantic with another index, such as DEPTH1, falls through to the final error.
    if ((parsed.name == "DEPTH" || parsed.name == "SV_DEPTH") && parsed.index == 0) {
        if (!type->IsNumeric() || type->ComponentCount() != 1) {
            Error(where, "a depth output must be a float, not '" + TypeName(type) + "'");
            return;
        }
        if (*has_depth) Error(where, "the depth output is written twice");
        *has_depth = true;
        return;
    }
    Error(where, "'" + parsed.written + "' is not an output of a pixel shader");
}

// Returns how many input registers the value takes. Failures return 0 for the part concerned, so
// they do not add to the total in CheckEntry. The owner serves just to name the struct in a
// message and is null for a parameter itself.
uint32_t Analysis::CheckInputSemantics(const Type* type, const std::string& semantic,
                                       const StructInfo* owner, SourceLocation where) {
    if (type->cls == TypeClass::kStruct && semantic.empty()) {
        uint32_t registers = 0;
        for (const StructField& field : type->structure->fields) {
            if (field.semantic.empty() && field.type->cls != TypeClass::kStruct) {
                Error(where, "'" + field.name + "' of '" + TypeName(type) +
                                 "' is an input without a semantic");
                continue;
            }
            registers += CheckInputSemantics(field.type, field.semantic, type->structure, where);
        }
        return registers;
    }
    if (type->cls == TypeClass::kError) return 0;
    const Semantic parsed = ParseSemantic(semantic);
    // This and the next two semantics return 0 even when well typed, as they do not count against
    // the ten registers.
    if (parsed.name == "VPOS") {
        if (!IsFloatVector(type, 2)) Error(where, "VPOS must be declared float2");
        return 0;
    }
    if (parsed.name == "VFACE") {
        if (!type->IsNumeric() || type->ComponentCount() != 1)
            Error(where, "VFACE must be declared float");
        return 0;
    }
    if (parsed.name == "SV_POSITION") {
        if (!type->IsNumeric() || type->rows != 1)
            Error(where, "SV_Position must be a vector of up to 4 components, not '" +
                             TypeName(type) + "'");
        return 0;
    }
    const Type* element = type;
    uint32_t count = 1;
    // Nested arrays multiply: float4[2][3] counts 2 * 3 = 6. The loop ends at the first type that
    // is not an array.
    while (element->cls == TypeClass::kArray) {
        count *= element->array_length;
        element = element->element;
    }
    if (!element->IsNumeric()) {
        Error(where, "a '" + TypeName(type) + "' cannot be an input" +
                         (owner && !owner->name.empty() ? " (in '" + owner->name + "')" : ""));
        return 0;
    }
    // A matrix takes one register per row or per column, depending on its majority: float4x3 takes
    // 4 if row-major and 3 otherwise. A scalar or vector takes a whole register whatever its size,
    // so two float inputs count as 2.
    if (element->cls == TypeClass::kMatrix)
        count *= element->row_major ? element->rows : element->cols;
    return count;
}

}  // namespace hlsl::sema
