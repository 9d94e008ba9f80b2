// NOTE: spirv.hpp has its result-and-type table only under this macro.
#define SPV_ENABLE_UTILITY_CODE
#include "d3dx9/intrinsic_shapes_pass.h"

#include <glslang/SPIRV/GLSL.std.450.h>

#include <unordered_map>

namespace stand_in {

namespace {

using Instructions = std::vector<SpirvInstruction>;

// Maps each result id to the id of its type. Instructions that have a result but no type, such as
// the type declarations themselves, are left out, so a lookup of one finds nothing.
std::unordered_map<uint32_t, uint32_t> ResultTypes(const SpirvModule& module) {
    std::unordered_map<uint32_t, uint32_t> types;
    for (const SpirvInstruction& i : module.instructions()) {
        bool has_result = false;
        bool has_type = false;
        spv::HasResultAndType(i.op, &has_result, &has_type);
        if (has_result && has_type && i.operands.size() >= 2) types[i.operands[1]] = i.operands[0];
    }
    return types;
}

bool IsOp(const SpirvModule& module, uint32_t type, spv::Op op) {
    const SpirvInstruction* t = module.Definition(type);
    return t && t->op == op;
}

// Flattens nested types: a matrix of 3 columns of 2 components gives 3 * 2 = 6, and one column of
// a one-component vector gives 1. Structs, arrays, pointers and unknown ids give 0, so they never
// pass for a scalar.
uint32_t ComponentCount(const SpirvModule& module, uint32_t type) {
    const SpirvInstruction* t = module.Definition(type);
    if (!t) return 0;
    if (t->op == spv::OpTypeVector || t->op == spv::OpTypeMatrix) {
        return t->operands[2] * ComponentCount(module, t->operands[1]);
    }
    return t->op == spv::OpTypeFloat || t->op == spv::OpTypeInt || t->op == spv::OpTypeBool ? 1 : 0;
}

// The operands are result type, result id, id of the imported set and function number, then the
// arguments. The set id has to be traced to its import, because the same number means another
// function in another set.
bool IsGlslExtInst(const SpirvModule& module, const SpirvInstruction& i) {
    if (i.op != spv::OpExtInst || i.operands.size() < 4) return false;
    for (const SpirvInstruction& import : module.instructions()) {
        if (import.op == spv::OpExtInstImport && import.operands[0] == i.operands[2]) {
            return import.StringAt(1) == "GLSL.std.450";
        }
    }
    return false;
}

// The same function on each column; scalar arguments go to every column.
void PerColumn(SpirvModule* module, const SpirvInstruction& call,
               const std::unordered_map<uint32_t, uint32_t>& types, Instructions* out) {
    const SpirvInstruction* matrix = module->Definition(call.operands[0]);
    const uint32_t column_type = matrix->operands[1];
    const uint32_t columns = matrix->operands[2];
    SpirvInstruction construct{spv::OpCompositeConstruct, {call.operands[0], call.operands[1]}};
    for (uint32_t c = 0; c < columns; ++c) {
        // For pow(m, e) with a two-column m and a scalar e this writes extract, call, extract,
        // call, construct. Columns are extracted with the result's column type, so matrix
        // arguments must have the result's shape.
        SpirvInstruction column_call{spv::OpExtInst,
                                     {column_type, module->NewId(), call.operands[2],
                                      call.operands[3]}};
        for (size_t a = 4; a < call.operands.size(); ++a) {
            const uint32_t argument = call.operands[a];
            const auto type = types.find(argument);
            if (type != types.end() && IsOp(*module, type->second, spv::OpTypeMatrix)) {
                const uint32_t column = module->NewId();
                out->push_back({spv::OpCompositeExtract, {column_type, column, argument, c}});
                column_call.operands.push_back(column);
            } else {
                column_call.operands.push_back(argument);
            }
        }
        construct.operands.push_back(column_call.operands[1]);
        out->push_back(std::move(column_call));
    }
    // The construct carries the result id of the replaced call, so later uses stay valid. It goes
    // last because SPIR-V wants its operands defined before it.
    out->push_back(std::move(construct));
}

}  // namespace

void RewriteIntrinsicShapes(SpirvModule* module) {
    // Taken once before any rewriting. Ids that PerColumn makes are missing from it, which does no
    // harm, as only arguments of the original instructions are looked up.
    const std::unordered_map<uint32_t, uint32_t> types = ResultTypes(*module);
    // glslang types a float1 as a one-component vector and a float1x1 as a
    // matrix of one such column; SPIRV-Cross writes both as a float.
    const auto scalar_argument = [&](uint32_t argument) {
        const auto type = types.find(argument);
        return type != types.end() && ComponentCount(*module, type->second) == 1;
    };
    // Collected apart because the loop still walks the module's own list.
    Instructions out;
    for (const SpirvInstruction& i : module->instructions()) {
        if ((i.op == spv::OpAny || i.op == spv::OpAll) && scalar_argument(i.operands[2])) {
            out.push_back({spv::OpCopyObject, i.operands});
            continue;
        }
        if (IsGlslExtInst(*module, i)) {
            const uint32_t function = i.operands[3];
            // Five operands mean exactly one argument, the matrix.
            if (function == GLSLstd450Determinant && i.operands.size() == 5 &&
                scalar_argument(i.operands[4])) {
                out.push_back({spv::OpCopyObject, {i.operands[0], i.operands[1], i.operands[4]}});
                continue;
            }
            // Determinant and inverse depend on the whole matrix, so they cannot be split into
            // columns.
            if (function != GLSLstd450Determinant && function != GLSLstd450MatrixInverse &&
                IsOp(*module, i.operands[0], spv::OpTypeMatrix)) {
                PerColumn(module, i, types, &out);
                continue;
            }
        }
        out.push_back(i);
    }
    module->instructions() = std::move(out);
    module->Reindex();
}

}  // namespace stand_in
