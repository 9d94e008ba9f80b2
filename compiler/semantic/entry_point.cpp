// The entry point: found by name; every input and output it declares is
// checked against entry_signature_table.h, so that lowering meets only forms
// ps_3_0 has; its `uniform` parameters and samplers are set like globals.
#include <map>
#include <string>
#include <utility>

#include "semantic/analysis.h"
#include "semantic/entry_signature_table.h"

namespace hlsl::semantic {

namespace {

using entry::SemanticForm;

// The registers of one direction, each claimed once.
class Claims {
public:
    // The name of the leaf that holds register `index` of `form`'s meaning, or nullptr.
    const std::string* Claim(const SemanticForm& form, uint32_t index, const std::string& who) {
        const auto [at, fresh] = owners_.emplace(Key(form, index), who);
        return fresh ? nullptr : &at->second;
    }

private:
    // VPOS and SV_Position are one register, so are COLOR and SV_Target; each varying
    // usage (NORMAL, FOG, ...) has registers of its own.
    static std::pair<std::string, uint32_t> Key(const SemanticForm& form, uint32_t index) {
        if (form.meaning == entry::Meaning::kUnfed) return {form.base, index};
        return {std::string(1, static_cast<char>('0' + static_cast<int>(form.meaning))), index};
    }
    std::map<std::pair<std::string, uint32_t>, std::string> owners_;
};

struct SignatureCheck {
    Diagnostics* diagnostics;
    Claims inputs, outputs;
    uint32_t input_registers = 0;

    void Error(SourceLocation where, const std::string& text) { diagnostics->Error(where, text); }

    // A parameter, return value or struct field: `what` names it in messages.
    void Check(const Type* type, const std::string& semantic, SourceLocation where,
               const std::string& what, bool output) {
        if (!type || type->cls == TypeClass::kError) return;
        // Each element of an input array of structs reads the registers its fields name.
        const Type* inner = type;
        while (!output && semantic.empty() && inner->cls == TypeClass::kArray)
            inner = inner->element;
        if (inner->cls == TypeClass::kStruct && inner != type) {
            Check(inner, semantic, where, what, output);
            return;
        }
        if (type->cls == TypeClass::kStruct && semantic.empty()) {
            for (const StructField& field : type->structure->fields)
                Check(field.type, field.semantic, where, "field '" + field.name + "' of " + what,
                      output);
            return;
        }
        if (semantic.empty()) {
            Error(where,
                  what + (output ? " is an output" : " is an input") + " without a semantic");
            return;
        }
        const entry::SemanticName name = entry::ParseSemantic(semantic);
        const SemanticForm* form =
            output ? entry::FindOutput(name.base) : entry::FindInput(name.base);
        if (!form) {
            Error(where, what + ": '" + semantic + "' is not a pixel shader " +
                             (output ? "output" : "input") + " semantic in ps_3_0");
            return;
        }
        // Arrays take one index per element, matrices one register per column (row_major: row).
        const Type* element = type;
        uint32_t elements = 1;
        while (element->cls == TypeClass::kArray) {
            elements *= element->array_length;
            element = element->element;
        }
        if (!element->IsNumeric()) {
            Error(where, what + ": a '" + TypeName(type) + "' cannot be " +
                             (output ? "an output" : "an input"));
            return;
        }
        if (type->cls == TypeClass::kArray && !form->arrays) {
            Error(where, what + ": '" + semantic + "' cannot be an array");
            return;
        }
        uint32_t registers = 1;
        uint32_t components = element->ComponentCount();
        // An input matrix takes a register per column (row_major: per row); a colour output
        // takes one of up to four components whole, rows first.
        if (element->cls == TypeClass::kMatrix && !output) {
            registers = element->row_major ? element->rows : element->cols;
            components = element->row_major ? element->cols : element->rows;
        }
        if (components < form->fewest_components || components > form->most_components) {
            Error(where, what + ": '" + semantic + "' takes " +
                             Components(form->fewest_components, form->most_components) +
                             ", not a '" + TypeName(type) + "'");
            return;
        }
        const uint32_t count = elements * registers;
        if (name.index < form->first_index || name.index + count - 1 > form->last_index) {
            Error(where, what + ": '" + semantic + "'" +
                             (count > 1 ? " with " + std::to_string(count) + " registers" : "") +
                             " is beyond " + entry::RegisterName(*form, form->first_index) + ".." +
                             entry::RegisterName(*form, form->last_index));
            return;
        }
        // Inputs may read a register twice (each reader has its own copy); an output is written
        // by one value.
        for (uint32_t k = 0; k < count; ++k) {
            const std::string* owner =
                (output ? outputs : inputs).Claim(*form, name.index + k, what);
            if (!owner) {
                input_registers += form->input_register;
            } else if (output) {
                Error(where, what + ": " + entry::RegisterName(*form, name.index + k) +
                                 " is already written by " + *owner);
                return;
            }
        }
    }

    static std::string Components(uint8_t fewest, uint8_t most) {
        if (fewest == most)
            return fewest == 1 ? "one component" : std::to_string(most) + " components";
        return std::to_string(fewest) + " to " + std::to_string(most) + " components";
    }
};

bool IsSampler(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type && type->cls == TypeClass::kSampler;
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
    SignatureCheck check{diagnostics_, {}, {}};
    const Type* returned = entry->return_type.resolved;
    if (returned && returned->cls != TypeClass::kVoid)
        check.Check(returned, entry->return_semantic,
                    entry->return_semantic.empty() ? entry->where : entry->return_semantic_where,
                    "the return value of '" + entry->name + "'", true);
    for (auto& parameter : entry->parameters) {
        VarDecl& p = *parameter;
        const uint32_t modifiers = p.type_syntax.modifiers;
        const bool is_out = (modifiers & kModOut) != 0;
        // A sampler parameter is uniform without saying so: the application binds it.
        if ((modifiers & kModUniform) || (IsSampler(p.type) && !is_out)) {
            if (is_out) {
                Error(p.where, "'" + p.name + "': a uniform parameter cannot be out");
                continue;
            }
            p.is_uniform = true;
            uniform_entry_parameters_.push_back(&p);
            shader->uniform_parameters.push_back(&p);
            continue;
        }
        if (!p.type || p.type->cls == TypeClass::kError) continue;
        const SourceLocation where = p.semantic.empty() ? p.where : p.semantic_where;
        const std::string what = "parameter '" + p.name + "' of '" + entry->name + "'";
        if (is_out) check.Check(p.type, p.semantic, where, what, true);
        if (!is_out || (modifiers & kModIn)) check.Check(p.type, p.semantic, where, what, false);
    }
    if (check.input_registers > entry::kInputRegisters)
        Error(entry->where, "'" + entry->name + "' needs " + std::to_string(check.input_registers) +
                                " input registers, but ps_3_0 has " +
                                std::to_string(entry::kInputRegisters));
}

}  // namespace hlsl::semantic
