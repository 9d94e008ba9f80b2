/*
 * Edits a SPIR-V module in place, in a fixed run of passes: built-in inputs, then outputs, then
 * remainders, atan2 and static globals. Rewritten instructions keep the result ids of those they
 * replace, so later uses need no change. The passes share one Declarations object, which reuses
 * types and constants already in the module and queues new ones. Function bodies may therefore
 * name ids that the module does not declare yet, and the module is complete only after Flush puts
 * the queue ahead of the first function. Declarations the passes cannot convert become
 * diagnostics, and the remaining passes still run.
 */
#include "d3dx9/dx9_semantics_pass.h"

#include <glslang/SPIRV/GLSL.std.450.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

namespace stand_in {

namespace {

using Instructions = std::vector<SpirvInstruction>;

// Semantics are compared in upper case because HLSL ignores their case: "vPos" and "VPOS" are the
// same. The unsigned char parameter keeps toupper defined for bytes above 127.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Types and constants the rewrites need, found in the module or declared
// anew. New declarations go before the first function, after every type
// they can refer to.
class Declarations {
public:
    explicit Declarations(SpirvModule* module) : module_(module) {}

    // Returns the id of a type with this opcode and these operands, looking in the module first
    // and then in the queue. Reuse is required, not just tidy: SPIR-V forbids declaring the same
    // scalar, vector or pointer type twice, and code here compares types by id.
    uint32_t Type(spv::Op op, const std::vector<uint32_t>& operands) {
        for (const Instructions* list : {&module_->instructions(), &pending_}) {
            for (const SpirvInstruction& i : *list) {
                // Operand 0 of a type is its own result id, so the comparison starts at operand 1
                // and expects one operand more than was asked for.
                if (i.op == op && i.operands.size() == operands.size() + 1 &&
                    std::equal(operands.begin(), operands.end(), i.operands.begin() + 1)) {
                    return i.operands[0];
                }
            }
        }
        const uint32_t id = module_->NewId();
        SpirvInstruction declared{op, {id}};
        declared.operands.insert(declared.operands.end(), operands.begin(), operands.end());
        pending_.push_back(std::move(declared));
        return id;
    }
    uint32_t Float() { return Type(spv::OpTypeFloat, {32}); }
    uint32_t Bool() { return Type(spv::OpTypeBool, {}); }
    uint32_t FloatVector(uint32_t size) {
        // A one-component vector does not exist in SPIR-V, so size 1 is the scalar itself. For
        // larger sizes Float() is evaluated first, which queues the component type ahead of the
        // vector that refers to it.
        return size == 1 ? Float() : Type(spv::OpTypeVector, {Float(), size});
    }
    uint32_t InputPointer(uint32_t pointee) {
        return Type(spv::OpTypePointer, {spv::StorageClassInput, pointee});
    }

    // A constant with result type and value operands, reused when declared already.
    uint32_t Constant(spv::Op op, uint32_t type, const std::vector<uint32_t>& values) {
        for (const Instructions* list : {&module_->instructions(), &pending_}) {
            for (const SpirvInstruction& i : *list) {
                // Constants carry their type in operand 0 and their id in operand 1, so the values
                // start at operand 2. The type has to match too, since equal bits mean different
                // values in different types.
                if (i.op == op && i.operands.size() == values.size() + 2 &&
                    i.operands[0] == type &&
                    std::equal(values.begin(), values.end(), i.operands.begin() + 2)) {
                    return i.operands[1];
                }
            }
        }
        const uint32_t id = module_->NewId();
        SpirvInstruction declared{op, {type, id}};
        declared.operands.insert(declared.operands.end(), values.begin(), values.end());
        pending_.push_back(std::move(declared));
        return id;
    }
    uint32_t FloatConstant(float value) {
        uint32_t bits;
        // SPIR-V stores a constant as its bit pattern; 0.5f becomes the word 0x3F000000. Matching
        // on bits also keeps 0 and -0 apart.
        std::memcpy(&bits, &value, sizeof bits);
        return Constant(spv::OpConstant, Float(), {bits});
    }
    // A vector with the same value in each component. FloatSplat(0.5f, 2) finds or queues the
    // scalar 0.5, then a float2 composite naming that scalar twice; size 1 gives the scalar.
    uint32_t FloatSplat(float value, uint32_t size) {
        const uint32_t scalar = FloatConstant(value);
        if (size == 1) return scalar;
        return Constant(spv::OpConstantComposite, FloatVector(size),
                        std::vector<uint32_t>(size, scalar));
    }

    // Variables follow their initialisers and types.
    void AddVariable(SpirvInstruction variable) { pending_.push_back(std::move(variable)); }

    // Moves the queue into the module. It must run after the last pass that asks for a
    // declaration, because until then the queued ids are used but not declared. SPIR-V wants
    // types, constants and global variables before the functions, hence the insertion point.
    void Flush() {
        Instructions& instructions = module_->instructions();
        const auto first_function =
            std::find_if(instructions.begin(), instructions.end(),
                         [](const SpirvInstruction& i) { return i.op == spv::OpFunction; });
        instructions.insert(first_function, pending_.begin(), pending_.end());
        pending_.clear();
        module_->Reindex();
    }

private:
    SpirvModule* module_;
    // Kept in dependency order: an entry refers only to ids in the module or to entries queued
    // before it. Flush inserts the queue as it stands, so an operand has to be queued before its
    // user.
    Instructions pending_;
};

// The upper-cased semantic attached to an id, or nullopt when it has none. Operands are the
// target, the decoration and then the string, which starts at word 2.
std::optional<std::string> SemanticOf(const SpirvModule& module, uint32_t id) {
    for (const SpirvInstruction& i : module.instructions()) {
        if (i.op == spv::OpDecorateString && i.operands[0] == id &&
            i.operands[1] == spv::DecorationUserSemantic) {
            return Upper(i.StringAt(2));
        }
    }
    return std::nullopt;
}

// The pointee of a variable's pointer type.
uint32_t PointeeOf(const SpirvModule& module, const SpirvInstruction& variable) {
    // Operand 0 of a variable is its pointer type, whose operands are its id, the storage class
    // and the pointee. An undefined type gives 0.
    const SpirvInstruction* pointer = module.Definition(variable.operands[0]);
    return pointer ? pointer->operands[2] : 0;
}

// 1 for a float, N for a floatN, 0 for anything else.
uint32_t FloatComponents(const SpirvModule& module, uint32_t type) {
    // The width of the float is not looked at, so callers that need 32 bits must check that
    // themselves. Matrices, arrays and structs give 0.
    const SpirvInstruction* t = module.Definition(type);
    if (!t) return 0;
    if (t->op == spv::OpTypeFloat) return 1;
    if (t->op == spv::OpTypeVector) {
        const SpirvInstruction* component = module.Definition(t->operands[1]);
        if (component && component->op == spv::OpTypeFloat) return t->operands[2];
    }
    return 0;
}

// 1 for an int, N for an intN (signed), 0 for anything else.
uint32_t SignedIntComponents(const SpirvModule& module, uint32_t type) {
    const SpirvInstruction* t = module.Definition(type);
    if (!t) return 0;
    // Operands of an integer type are its id, width and signedness, so operand 2 is 1 for a signed
    // one. A uint3 therefore gives 0 and an int3 gives 3.
    if (t->op == spv::OpTypeInt) return t->operands[2] == 1 ? 1 : 0;
    if (t->op == spv::OpTypeVector) return SignedIntComponents(module, t->operands[1]) ? t->operands[2] : 0;
    return 0;
}

// A string literal ends in a zero byte and is padded to whole words. "main" has 4 characters and
// takes 4 / 4 + 1 = 2 words, the second holding just the terminator; a 3-character name fits in 1.
size_t StringWords(const std::string& text) { return text.size() / 4 + 1; }

// Replaces every instruction for which `rewrite` fills a replacement.
void Expand(SpirvModule* module,
            const std::function<bool(const SpirvInstruction&, Instructions*)>& rewrite) {
    Instructions out;
    for (const SpirvInstruction& instruction : module->instructions()) {
        Instructions replacement;
        // Returning true with an empty replacement deletes the instruction. The module's own list
        // stays as it was until the loop ends, so a rewrite can still look up definitions and hold
        // on to the instruction it was given.
        if (rewrite(instruction, &replacement)) {
            out.insert(out.end(), replacement.begin(), replacement.end());
        } else {
            out.push_back(instruction);
        }
    }
    module->instructions() = std::move(out);
    module->Reindex();
}

// How a DX9 input semantic is read from a GL built-in: its value type and the
// instructions turning a loaded built-in into the declared value.
struct BuiltInInput {
    spv::BuiltIn builtin;
    // The type the GL variable is declared with, which can differ from the shader's own: float4
    // behind a float2 VPOS, bool behind a float VFACE.
    uint32_t builtin_type;
    // `type` and `result` come from the load being replaced. The last instruction emitted has to
    // define `result`, because the rest of the function already refers to it.
    std::function<void(uint32_t loaded, uint32_t type, uint32_t result, Instructions*)> convert;
};

// The first `components` of a loaded float4.
void Leading(uint32_t loaded, uint32_t type, uint32_t result, uint32_t components,
             Instructions* out) {
    // A vector shuffle cannot produce a scalar, so a single component is extracted instead.
    if (components == 1) {
        out->push_back({spv::OpCompositeExtract, {type, result, loaded, 0}});
        return;
    }
    // A shuffle takes two source vectors and numbers their components in one sequence. Passing the
    // same vector twice and picking indices 0 to components - 1 reads just the first; for a float2
    // the indices are 0 and 1.
    SpirvInstruction shuffle{spv::OpVectorShuffle, {type, result, loaded, loaded}};
    for (uint32_t c = 0; c < components; ++c) shuffle.operands.push_back(c);
    out->push_back(std::move(shuffle));
}

// Has three outcomes: a conversion; nullopt with `problem` filled for a built-in semantic declared
// with the wrong type; or nullopt with `problem` left empty for an input that stays as it is.
std::optional<BuiltInInput> BuiltInFor(const std::string& semantic, uint32_t components,
                                       SpirvModule* module, Declarations* declarations,
                                       std::string* problem) {
    if (semantic == "VPOS") {
        if (components != 2) {
            *problem = "VPOS must be declared float2";
            return std::nullopt;
        }
        // ps_3_0 puts pixel centres on integer coordinates; GL's are at .5.
        const uint32_t half = declarations->FloatSplat(0.5f, 2);
        // The pixel whose GL coordinate is (10.5, 3.5) reads as (10, 3). The leading two
        // components go to a fresh id, and the subtraction defines the id of the original load.
        return BuiltInInput{spv::BuiltInFragCoord, declarations->FloatVector(4),
                            [module, half](uint32_t loaded, uint32_t type, uint32_t result,
                                           Instructions* out) {
                                const uint32_t centre = module->NewId();
                                Leading(loaded, type, centre, 2, out);
                                out->push_back({spv::OpFSub, {type, result, centre, half}});
                            }};
    }
    // A float4 SV_Position falls through to nullopt without a message and keeps its variable.
    // Narrower ones need the full float4 built-in loaded and then cut down; unlike VPOS, the
    // half-pixel offset stays.
    if (semantic == "SV_POSITION" && components >= 1 && components < 4) {
        return BuiltInInput{spv::BuiltInFragCoord, declarations->FloatVector(4),
                            [components](uint32_t loaded, uint32_t type, uint32_t result,
                                         Instructions* out) {
                                Leading(loaded, type, result, components, out);
                            }};
    }
    if (semantic == "VFACE") {
        if (components != 1) {
            *problem = "VFACE must be declared float";
            return std::nullopt;
        }
        const uint32_t front = declarations->FloatConstant(1.0f);
        const uint32_t back = declarations->FloatConstant(-1.0f);
        return BuiltInInput{spv::BuiltInFrontFacing, declarations->Bool(),
                            [front, back](uint32_t loaded, uint32_t type, uint32_t result,
                                          Instructions* out) {
                                // GL's front-facing flag is a bool, while the shader tests the
                                // sign of a float: true selects 1 and false selects -1.
                                out->push_back({spv::OpSelect, {type, result, loaded, front, back}});
                            }};
    }
    return std::nullopt;
}

// An entry point lists the input and output variables it uses, so the replacement has to take the
// old variable's place there.
void ReplaceInterfaceId(SpirvModule* module, uint32_t old_id, uint32_t new_id) {
    for (SpirvInstruction& i : module->instructions()) {
        if (i.op != spv::OpEntryPoint) continue;
        // Operands are the execution model, the function id, the name and then the interface ids.
        // With the name "main" (2 words) the ids start at operand 4. Starting later or earlier
        // would miss ids or overwrite part of the name. Operands change in place, so no Reindex is
        // needed.
        for (size_t at = 2 + StringWords(i.StringAt(2)); at < i.operands.size(); ++at) {
            if (i.operands[at] == old_id) i.operands[at] = new_id;
        }
    }
}

// `doomed` must hold its own copies of what it compares, not references into the instruction list,
// which shifts during the erase.
void Remove(SpirvModule* module, const std::function<bool(const SpirvInstruction&)>& doomed) {
    Instructions& instructions = module->instructions();
    instructions.erase(std::remove_if(instructions.begin(), instructions.end(), doomed),
                       instructions.end());
    module->Reindex();
}

// Uses of an input variable other than a whole load.
bool ReachesInto(const SpirvInstruction& i, uint32_t variable) {
    switch (i.op) {
        case spv::OpAccessChain: case spv::OpInBoundsAccessChain: case spv::OpCopyMemory:
            return i.operands.size() > 2 && (i.operands[2] == variable || i.operands[1] == variable);
        case spv::OpFunctionCall:
            // Arguments follow the result type, the result id and the called function, so they
            // start at operand 3. Passing the variable itself hands over a pointer whose type the
            // replacement would not match.
            return std::find(i.operands.begin() + 3, i.operands.end(), variable) != i.operands.end();
        default:
            return false;
    }
}

// Swaps each input whose semantic names a built-in for a new variable of the built-in's own type,
// and turns whole loads of the old one into a load plus a conversion. Inputs without a semantic or
// without a matching built-in are left alone.
std::vector<Diagnostic> ConvertBuiltInInputs(const std::string& path, SpirvModule* module,
                                             Declarations* declarations) {
    std::vector<Diagnostic> diagnostics;
    // Ids are gathered first because Expand replaces the instruction list, which would invalidate
    // a loop running over it.
    std::vector<uint32_t> inputs;
    for (const SpirvInstruction& i : module->instructions()) {
        if (i.op == spv::OpVariable && i.operands[2] == spv::StorageClassInput) {
            inputs.push_back(i.operands[1]);
        }
    }
    for (const uint32_t old_variable : inputs) {
        const std::optional<std::string> semantic = SemanticOf(*module, old_variable);
        if (!semantic) continue;
        const uint32_t components =
            FloatComponents(*module, PointeeOf(*module, *module->Definition(old_variable)));
        std::string problem;
        const std::optional<BuiltInInput> builtin =
            BuiltInFor(*semantic, components, module, declarations, &problem);
        if (!problem.empty()) diagnostics.push_back(ErrorAt({path, 1, 1}, problem));
        if (!builtin) continue;

        const uint32_t variable = module->NewId();
        // The pointer type is requested while the argument is being built, so it is queued before
        // the variable that needs it.
        declarations->AddVariable({spv::OpVariable,
                                   {declarations->InputPointer(builtin->builtin_type), variable,
                                    spv::StorageClassInput}});
        bool other_use = false;
        Expand(module, [&](const SpirvInstruction& i, Instructions* out) {
            if (i.op == spv::OpLoad && i.operands[2] == old_variable) {
                const uint32_t loaded = module->NewId();
                out->push_back({spv::OpLoad, {builtin->builtin_type, loaded, variable}});
                // Operands 0 and 1 of the load are its type and result id. Handing both on lets
                // the converted value stand exactly where the loaded one stood.
                builtin->convert(loaded, i.operands[0], i.operands[1], out);
                return true;
            }
            // The debug name moves to the new variable; left behind, it would refer to an id that
            // is about to disappear.
            if (i.op == spv::OpName && i.operands[0] == old_variable) {
                SpirvInstruction renamed = i;
                renamed.operands[0] = variable;
                out->push_back(std::move(renamed));
                return true;
            }
            if ((i.op == spv::OpDecorate || i.op == spv::OpDecorateString) &&
                i.operands[0] == old_variable) {
                return true;  // dropped: the built-in replaces location and semantic
            }
            // The old declaration is dropped here, and its replacement waits in the queue until
            // Flush.
            if (i.op == spv::OpVariable && i.operands[1] == old_variable) return true;
            if (ReachesInto(i, old_variable)) other_use = true;
            return false;
        });
        // The old variable has been removed by now, so such a use would name an undeclared id.
        // Reporting it as an error keeps that from passing unnoticed.
        if (other_use) {
            diagnostics.push_back(ErrorAt({path, 1, 1}, "input " + *semantic +
                                                            " is used in a way the compiler "
                                                            "cannot translate; copy it first"));
        }
        // Follows the rewrite so that the entry point and the loads agree on the new id. The
        // built-in decoration is what gives the new variable its meaning, as it has no location.
        ReplaceInterfaceId(module, old_variable, variable);
        module->SetDecoration(variable, spv::DecorationBuiltIn, builtin->builtin);
    }
    return diagnostics;
}

// "COLOR1" / "SV_TARGET1" → 1.
std::optional<uint32_t> ColorIndex(const std::string& semantic) {
    for (const std::string prefix : {"COLOR", "SV_TARGET"}) {
        // Tests that the semantic starts with the prefix. Input must already be upper case, as
        // SemanticOf returns it.
        if (semantic.rfind(prefix, 0) != 0) continue;
        const std::string digits = semantic.substr(prefix.size());
        // A bare "COLOR" or "SV_TARGET" means target 0.
        if (digits.empty()) return 0;
        // Just one digit is accepted: "COLOR3" gives 3, while "COLOR10" gives nullopt and
        // PlaceOutputs leaves its location untouched.
        if (digits.size() == 1 && std::isdigit(static_cast<unsigned char>(digits[0]))) {
            return static_cast<uint32_t>(digits[0] - '0');
        }
    }
    return std::nullopt;
}

// Adds a mode to the entry point unless the module has it already.
void AddExecutionMode(SpirvModule* module, spv::ExecutionMode mode) {
    Instructions& instructions = module->instructions();
    uint32_t entry = 0;
    auto after = instructions.end();
    for (auto i = instructions.begin(); i != instructions.end(); ++i) {
        if (i->op == spv::OpEntryPoint) {
            entry = i->operands[1];
            // SPIR-V fixes the order of sections: execution modes come after the entry points and
            // before names and decorations. The position therefore moves on past each entry point
            // or mode found, and the new mode lands behind the last of them.
            after = i + 1;
        }
        if (i->op == spv::OpExecutionMode) {
            if (i->operands[1] == static_cast<uint32_t>(mode)) return;
            after = i + 1;
        }
    }
    instructions.insert(after, {spv::OpExecutionMode, {entry, static_cast<uint32_t>(mode)}});
    module->Reindex();
}

// COLORn goes to render target n whatever the declaration order; DEPTH is
// the depth, not a colour.
std::vector<Diagnostic> PlaceOutputs(const std::string& path, SpirvModule* module) {
    std::vector<Diagnostic> diagnostics;
    // Collected up front, because setting and removing decorations changes the list being
    // searched.
    std::vector<std::pair<uint32_t, std::string>> outputs;
    for (const SpirvInstruction& i : module->instructions()) {
        if (i.op != spv::OpVariable || i.operands[2] != spv::StorageClassOutput) continue;
        if (auto semantic = SemanticOf(*module, i.operands[1])) {
            outputs.emplace_back(i.operands[1], *semantic);
        }
    }
    for (const auto& [variable, semantic] : outputs) {
        // An output that already is a built-in needs no location and must not be given one.
        if (module->Decoration(variable, spv::DecorationBuiltIn)) continue;
        if (const auto index = ColorIndex(semantic)) {
            module->SetDecoration(variable, spv::DecorationLocation, *index);
        } else if (semantic == "DEPTH" || semantic == "DEPTH0" || semantic == "SV_DEPTH") {
            // The depth built-in is a single float, so a float4 DEPTH gives 4 here and is refused.
            // Other outputs are still placed.
            if (FloatComponents(*module, PointeeOf(*module, *module->Definition(variable))) != 1) {
                diagnostics.push_back(ErrorAt({path, 1, 1}, "DEPTH must be declared float"));
                continue;
            }
            // A variable may not carry both a location and a built-in decoration, so the location
            // goes before the built-in is set.
            Remove(module, [variable = variable](const SpirvInstruction& i) {
                return i.op == spv::OpDecorate && i.operands[0] == variable &&
                       i.operands[1] == spv::DecorationLocation;
            });
            module->SetDecoration(variable, spv::DecorationBuiltIn, spv::BuiltInFragDepth);
            // SPIR-V requires this mode of a fragment shader that writes its own depth.
            AddExecutionMode(module, spv::ExecutionModeDepthReplacing);
        }
    }
    return diagnostics;
}

// fmod and % truncate in HLSL (x - y * trunc(x / y)); glslang emits the
// flooring OpFMod. ps_3_0 integers are floats, so integer % truncates the same way.
void TruncateRemainders(SpirvModule* module, Declarations* declarations) {
    Expand(module, [&](const SpirvInstruction& i, Instructions* out) {
        if (i.op == spv::OpFMod) {
            // Both opcodes take the same operands, so only the opcode changes. For -5.5 and 2 the
            // flooring form gives 0.5 and the truncating one -1.5, with the sign of the first
            // operand.
            out->push_back({spv::OpFRem, i.operands});
            return true;
        }
        if (i.op != spv::OpSMod && i.op != spv::OpSRem) return false;
        const uint32_t components = SignedIntComponents(*module, i.operands[0]);
        // Unsigned remainders are left as they are: without negative values, flooring and
        // truncating agree.
        if (components == 0) return false;
        const uint32_t float_type = declarations->FloatVector(components);
        const uint32_t x = module->NewId();
        const uint32_t y = module->NewId();
        const uint32_t remainder = module->NewId();
        out->push_back({spv::OpConvertSToF, {float_type, x, i.operands[2]}});
        out->push_back({spv::OpConvertSToF, {float_type, y, i.operands[3]}});
        // For -7 % 3 the operands become -7.0 and 3.0, the remainder is -1.0 and the conversion
        // back gives -1, where a flooring remainder would give 2. The final conversion defines the
        // original result id.
        out->push_back({spv::OpFRem, {float_type, remainder, x, y}});
        out->push_back({spv::OpConvertFToS, {i.operands[0], i.operands[1], remainder}});
        return true;
    });
}

// The id under which the module imports the GLSL instruction set, which extended instructions name
// as operand 2. Without the import there can be no atan2 call to rewrite.
std::optional<uint32_t> GlslStd450Import(const SpirvModule& module) {
    for (const SpirvInstruction& i : module.instructions()) {
        if (i.op == spv::OpExtInstImport && i.StringAt(1) == "GLSL.std.450") return i.operands[0];
    }
    return std::nullopt;
}

// Windows reads a -0 y in atan2 as 0, so atan2(-0, -1) is pi; GL gives -pi.
void UnsignedZeroYInAtan2(SpirvModule* module, Declarations* declarations) {
    const auto glsl = GlslStd450Import(*module);
    if (!glsl) return;
    Expand(module, [&](const SpirvInstruction& i, Instructions* out) {
        // Six operands are the result type, result id, instruction set, instruction number, y and
        // x, so y is operand 4.
        if (i.op != spv::OpExtInst || i.operands.size() != 6 || i.operands[2] != *glsl ||
            i.operands[3] != GLSLstd450Atan2) {
            return false;
        }
        // 32-bit floats only, the width of the zero below.
        const uint32_t components = FloatComponents(*module, i.operands[0]);
        // Comparing ids is enough because FloatVector returns the module's existing 32-bit type
        // when there is one; another float width has a different id and is skipped.
        if (components == 0 || declarations->FloatVector(components) != i.operands[0]) return false;
        // The comparison yields one bool per component, so a float3 atan2 needs a three-component
        // bool vector and each component of y is chosen separately.
        const uint32_t condition_type =
            components == 1 ? declarations->Bool()
                            : declarations->Type(spv::OpTypeVector, {declarations->Bool(), components});
        const uint32_t zero = declarations->FloatSplat(0, components);
        const uint32_t is_zero = module->NewId();
        const uint32_t y = module->NewId();
        // An ordered comparison treats -0 and 0 as equal, so both select the positive zero
        // constant. A NaN compares false and passes through unchanged.
        out->push_back({spv::OpFOrdEqual, {condition_type, is_zero, i.operands[4], zero}});
        out->push_back({spv::OpSelect, {i.operands[0], y, is_zero, zero, i.operands[4]}});
        SpirvInstruction call = i;
        call.operands[4] = y;
        out->push_back(std::move(call));
        return true;
    });
}

// Tells whether a type is built from numbers and bools alone, so that a null constant can stand
// for its zero. Samplers, images and pointers give false, as does a struct containing one at some
// depth.
bool HoldsOnlyNumbers(const SpirvModule& module, uint32_t type) {
    const SpirvInstruction* t = module.Definition(type);
    if (!t) return false;
    switch (t->op) {
        case spv::OpTypeFloat: case spv::OpTypeInt: case spv::OpTypeBool:
            return true;
        case spv::OpTypeVector: case spv::OpTypeMatrix: case spv::OpTypeArray:
            // Operand 1 is the component, column or element type. An array's length is operand 2
            // and is not a type, so it is not followed.
            return HoldsOnlyNumbers(module, t->operands[1]);
        case spv::OpTypeStruct:
            // Operand 0 is the struct's own id; the member types follow it.
            return std::all_of(t->operands.begin() + 1, t->operands.end(),
                               [&](uint32_t member) { return HoldsOnlyNumbers(module, member); });
        default:
            return false;
    }
}

// Static globals start at zero on Windows; GL leaves them undefined.
void ZeroStatics(SpirvModule* module, Declarations* declarations) {
    std::vector<SpirvInstruction> statics;
    for (const SpirvInstruction& i : module->instructions()) {
        // Three operands mean type, id and storage class with no initialiser. A static that has
        // one already keeps its value.
        if (i.op == spv::OpVariable && i.operands.size() == 3 &&
            i.operands[2] == spv::StorageClassPrivate &&
            HoldsOnlyNumbers(*module, PointeeOf(*module, i))) {
            statics.push_back(i);
        }
    }
    // Each variable is taken by value, since its declaration is removed from the module and then
    // queued again with an initialiser. Its id stays the same, so names and uses still hold.
    for (SpirvInstruction variable : statics) {
        const uint32_t id = variable.operands[1];
        Remove(module, [id](const SpirvInstruction& i) {
            return i.op == spv::OpVariable && i.operands[1] == id;
        });
        // Queued before the variable, because an initialiser has to be declared ahead of the
        // variable that names it.
        const uint32_t zero =
            declarations->Constant(spv::OpConstantNull, PointeeOf(*module, variable), {});
        variable.operands.push_back(zero);
        declarations->AddVariable(std::move(variable));
    }
}

}  // namespace

// Errors are collected rather than ending the run, so one call reports problems with both inputs
// and outputs. The caller has to check the diagnostics before using the module.
std::vector<Diagnostic> ApplyDx9Semantics(const std::string& path, SpirvModule* module) {
    Declarations declarations(module);
    std::vector<Diagnostic> diagnostics = ConvertBuiltInInputs(path, module, &declarations);
    const std::vector<Diagnostic> outputs = PlaceOutputs(path, module);
    diagnostics.insert(diagnostics.end(), outputs.begin(), outputs.end());
    TruncateRemainders(module, &declarations);
    UnsignedZeroYInAtan2(module, &declarations);
    ZeroStatics(module, &declarations);
    // Has to come last: the passes above still add to the queue, and the instructions they wrote
    // refer to ids declared here.
    declarations.Flush();
    return diagnostics;
}

}  // namespace stand_in
