#include "d3dx9/uniform_block_layout.h"

#include <algorithm>
#include <map>
#include <set>

namespace stand_in {

namespace {

constexpr uint32_t kRegisterBytes = 16;

// Indices into a member; nullopt where the index is only known at run time.
using AccessPath = std::vector<std::optional<uint32_t>>;

class BlockTypes {
public:
    explicit BlockTypes(const SpirvModule& module) : module_(module) {}

    std::optional<uint32_t> StructId(const std::string& block_name) const {
        const auto id = module_.IdNamed(block_name);
        const SpirvInstruction* type = id ? module_.Definition(*id) : nullptr;
        if (!type || type->op != spv::OpTypeStruct) return std::nullopt;
        return id;
    }

    std::vector<uint32_t> MemberTypes(uint32_t struct_id) const {
        const SpirvInstruction* type = module_.Definition(struct_id);
        return {type->operands.begin() + 1, type->operands.end()};
    }

    // SPIR-V RowMajor (HLSL column_major): registers hold the matrix's rows.
    bool RowMajor(uint32_t struct_id, uint32_t member) const {
        return module_.MemberDecoration(struct_id, member, spv::DecorationRowMajor).has_value();
    }

    uint32_t Registers(uint32_t type_id, bool row_major) const {
        const SpirvInstruction* type = module_.Definition(type_id);
        if (!type) return 1;
        switch (type->op) {
            case spv::OpTypeMatrix:
                return row_major ? ComponentCount(type->operands[1]) : type->operands[2];
            case spv::OpTypeArray:
                return ArrayLength(*type) * Registers(type->operands[1], row_major);
            case spv::OpTypeStruct: {
                uint32_t total = 0;
                const std::vector<uint32_t> members = MemberTypes(type_id);
                for (uint32_t m = 0; m < members.size(); ++m) {
                    total += Registers(members[m], RowMajor(type_id, m));
                }
                return total;
            }
            default:
                return 1;
        }
    }

    // One past the highest register of `type_id` that `path` (from `at` on) reads.
    uint32_t TouchedEnd(uint32_t type_id, bool row_major, const AccessPath& path,
                        size_t at) const {
        const SpirvInstruction* type = module_.Definition(type_id);
        if (!type) return 1;
        const uint32_t whole = Registers(type_id, row_major);
        if (at >= path.size()) return whole;
        switch (type->op) {
            case spv::OpTypeArray: {
                if (!path[at]) return whole;
                const uint32_t element = type->operands[1];
                const uint32_t index = std::min(*path[at], ArrayLength(*type) - 1);
                return index * Registers(element, row_major) +
                       TouchedEnd(element, row_major, path, at + 1);
            }
            case spv::OpTypeMatrix:
                if (!row_major) return path[at] ? std::min(*path[at] + 1, whole) : whole;
                if (at + 1 >= path.size() || !path[at + 1]) return whole;
                return std::min(*path[at + 1] + 1, whole);
            case spv::OpTypeStruct: {
                if (!path[at]) return whole;
                const std::vector<uint32_t> members = MemberTypes(type_id);
                const uint32_t member = std::min<uint32_t>(*path[at], members.size() - 1);
                uint32_t start = 0;
                for (uint32_t m = 0; m < member; ++m) {
                    start += Registers(members[m], RowMajor(type_id, m));
                }
                return start + TouchedEnd(members[member], RowMajor(type_id, member), path,
                                          at + 1);
            }
            default:
                return 1;
        }
    }

private:
    uint32_t ComponentCount(uint32_t vector_id) const {
        const SpirvInstruction* vector = module_.Definition(vector_id);
        return vector && vector->op == spv::OpTypeVector ? vector->operands[2] : 1;
    }

    uint32_t ArrayLength(const SpirvInstruction& array) const {
        return std::max<uint32_t>(1, module_.ConstantValue(array.operands[2]).value_or(1));
    }

    const SpirvModule& module_;
};

std::optional<uint32_t> BlockVariable(const SpirvModule& module, uint32_t struct_id) {
    for (const SpirvInstruction& instruction : module.instructions()) {
        if (instruction.op != spv::OpVariable) continue;
        const SpirvInstruction* pointer = module.Definition(instruction.operands[0]);
        if (pointer && pointer->op == spv::OpTypePointer && pointer->operands[2] == struct_id) {
            return instruction.operands[1];
        }
    }
    return std::nullopt;
}

// Every read of the block: the access path (member first) each one covers.
std::vector<AccessPath> BlockReads(const SpirvModule& module, uint32_t variable) {
    std::map<uint32_t, AccessPath> pointers{{variable, {}}};
    std::map<uint32_t, AccessPath> loads;
    std::vector<AccessPath> reads;
    for (const SpirvInstruction& instruction : module.instructions()) {
        const auto& ops = instruction.operands;
        const bool chain = instruction.op == spv::OpAccessChain ||
                           instruction.op == spv::OpInBoundsAccessChain;
        if (chain && pointers.count(ops[2])) {
            AccessPath path = pointers[ops[2]];
            for (size_t i = 3; i < ops.size(); ++i) path.push_back(module.ConstantValue(ops[i]));
            pointers[ops[1]] = std::move(path);
        } else if (instruction.op == spv::OpLoad && pointers.count(ops[2])) {
            loads[ops[1]] = pointers[ops[2]];
        } else if (instruction.op == spv::OpCompositeExtract && loads.count(ops[2])) {
            AccessPath path = loads[ops[2]];
            path.insert(path.end(), ops.begin() + 3, ops.end());
            reads.push_back(std::move(path));
        } else if (instruction.op != spv::OpName && instruction.op != spv::OpDecorate) {
            // Any other use takes the whole value or pointer.
            for (uint32_t operand : ops) {
                if (loads.count(operand)) reads.push_back(loads[operand]);
                if (operand != variable && pointers.count(operand)) reads.push_back(pointers[operand]);
            }
        }
    }
    return reads;
}

}  // namespace

std::optional<std::vector<BlockMemberRegisters>> MeasureUniformBlock(
    const SpirvModule& module, const std::string& block_name) {
    const BlockTypes types(module);
    const auto struct_id = types.StructId(block_name);
    if (!struct_id) return std::nullopt;
    const std::vector<uint32_t> members = types.MemberTypes(*struct_id);
    std::vector<BlockMemberRegisters> out(members.size());
    for (uint32_t m = 0; m < members.size(); ++m) {
        out[m].declared = types.Registers(members[m], types.RowMajor(*struct_id, m));
    }
    const auto variable = BlockVariable(module, *struct_id);
    if (!variable) return out;  // the optimizer dropped the unread block
    for (const AccessPath& path : BlockReads(module, *variable)) {
        if (path.empty()) {  // the whole block
            for (BlockMemberRegisters& member : out) member.used = member.declared;
            continue;
        }
        if (!path[0] || *path[0] >= members.size()) continue;
        const uint32_t m = *path[0];
        const uint32_t end = types.TouchedEnd(members[m], types.RowMajor(*struct_id, m), path, 1);
        out[m].used = std::max(out[m].used, end);
    }
    return out;
}

std::vector<uint32_t> LayOutInRegisters(SpirvModule* module, const std::string& block_name) {
    const BlockTypes types(*module);
    const auto block_id = types.StructId(block_name);
    if (!block_id) return {};

    // Offsets of every struct reachable from the block, and strides of its arrays.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> member_offsets;
    std::map<uint32_t, uint32_t> array_strides;
    std::set<uint32_t> visited;
    std::vector<uint32_t> pending{*block_id};
    while (!pending.empty()) {
        const uint32_t struct_id = pending.back();
        pending.pop_back();
        if (!visited.insert(struct_id).second) continue;
        const std::vector<uint32_t> members = types.MemberTypes(struct_id);
        uint32_t registers = 0;
        for (uint32_t m = 0; m < members.size(); ++m) {
            member_offsets[{struct_id, m}] = registers * kRegisterBytes;
            const bool row_major = types.RowMajor(struct_id, m);
            registers += types.Registers(members[m], row_major);
            // Walk down arrays to the element; note strides and nested structs.
            for (uint32_t type_id = members[m];;) {
                const SpirvInstruction* type = module->Definition(type_id);
                if (!type) break;
                if (type->op == spv::OpTypeStruct) pending.push_back(type_id);
                if (type->op != spv::OpTypeArray) break;
                array_strides[type_id] = types.Registers(type->operands[1], row_major) * kRegisterBytes;
                type_id = type->operands[1];
            }
        }
    }
    for (SpirvInstruction& instruction : module->instructions()) {
        auto& ops = instruction.operands;
        if (instruction.op == spv::OpMemberDecorate && ops.size() == 4) {
            const auto offset = member_offsets.find({ops[0], ops[1]});
            if (offset == member_offsets.end()) continue;
            if (ops[2] == spv::DecorationOffset) ops[3] = offset->second;
            if (ops[2] == spv::DecorationMatrixStride) ops[3] = kRegisterBytes;
        } else if (instruction.op == spv::OpDecorate && ops.size() == 3 &&
                   ops[1] == spv::DecorationArrayStride && array_strides.count(ops[0])) {
            ops[2] = array_strides[ops[0]];
        }
    }
    std::vector<uint32_t> offsets;
    for (uint32_t m = 0; m < types.MemberTypes(*block_id).size(); ++m) {
        offsets.push_back(member_offsets[{*block_id, m}]);
    }
    return offsets;
}

}  // namespace stand_in
