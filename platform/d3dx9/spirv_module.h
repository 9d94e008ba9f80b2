// A SPIR-V module held as an editable instruction list, for the rewrites the
// compiler makes after glslang (offsets, bindings, locations).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glslang/SPIRV/spirv.hpp>

namespace stand_in {

struct SpirvInstruction {
    spv::Op op = spv::OpNop;
    std::vector<uint32_t> operands;  // words after the opcode word

    std::string StringAt(size_t operand) const;  // a literal string starting there
};

class SpirvModule {
public:
    // False when the words are not a well-formed SPIR-V module.
    bool Parse(const std::vector<uint32_t>& words);
    std::vector<uint32_t> Words() const;

    std::vector<SpirvInstruction>& instructions() { return instructions_; }
    const std::vector<SpirvInstruction>& instructions() const { return instructions_; }

    // The instruction defining `id` (see IndexedResultOperand), nullptr when none.
    const SpirvInstruction* Definition(uint32_t id) const;
    std::optional<uint32_t> ConstantValue(uint32_t id) const;  // 32-bit integer constants
    std::string NameOf(uint32_t id) const;
    std::optional<uint32_t> IdNamed(const std::string& name) const;
    std::optional<uint32_t> Decoration(uint32_t id, spv::Decoration decoration) const;
    std::optional<uint32_t> MemberDecoration(uint32_t struct_id, uint32_t member,
                                             spv::Decoration decoration) const;

    // Sets (replacing or adding) a one-operand decoration of `id`.
    void SetDecoration(uint32_t id, spv::Decoration decoration, uint32_t value);

    // Rebuilds the id index after instructions were added or removed.
    void Reindex();

    // A fresh result id; raises the module's id bound.
    uint32_t NewId() { return header_[3]++; }

private:
    std::vector<uint32_t> header_;
    std::vector<SpirvInstruction> instructions_;
    std::unordered_map<uint32_t, size_t> definitions_;
};

// Where `op` holds the result id that Definition() finds it by: types,
// constants, variables and the pointer and value ops the rewrites follow; -1
// for every other instruction.
int IndexedResultOperand(spv::Op op);

}  // namespace stand_in
