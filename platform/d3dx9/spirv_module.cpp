/*
 * Turns SPIR-V words into a list of instructions that can be edited, and back into words. Parse
 * fills the header, the list and an index from result id to list position; Words writes the first
 * two out again. Definition and ConstantValue go through the index, while names and decorations
 * are found by walking the list. Code that adds or removes instructions through instructions() has
 * to call Reindex before the next indexed lookup.
 */
#include "d3dx9/spirv_module.h"

namespace stand_in {

namespace {

// Relies on the core type opcodes being numbered consecutively.
bool IsType(spv::Op op) { return op >= spv::OpTypeVoid && op <= spv::OpTypeForwardPointer; }

}  // namespace

// Type instructions have no result type, so their id comes first; the others listed here hold the
// type at 0 and the id at 1.
int IndexedResultOperand(spv::Op op) {
    if (IsType(op)) return 0;
    switch (op) {
        case spv::OpConstant: case spv::OpConstantComposite: case spv::OpVariable:
        case spv::OpAccessChain: case spv::OpInBoundsAccessChain: case spv::OpLoad:
        case spv::OpCompositeExtract: case spv::OpCopyObject:
            return 1;
        default:
            return -1;
    }
}

std::string SpirvInstruction::StringAt(size_t operand) const {
    std::string out;
    for (size_t i = operand; i < operands.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            // Literal strings are packed low byte first: 0x6E69616D reads as "main". The
            // terminating NUL is then in the next word, and text without one ends with the
            // operands.
            const char c = static_cast<char>((operands[i] >> (8 * b)) & 0xFF);
            if (c == '\0') return out;
            out.push_back(c);
        }
    }
    return out;
}

// A false return partway through leaves a partial list beside an index that was not rebuilt, so
// the object must not be queried after it.
bool SpirvModule::Parse(const std::vector<uint32_t>& words) {
    if (words.size() < 5 || words[0] != spv::MagicNumber) return false;
    header_.assign(words.begin(), words.begin() + 5);
    instructions_.clear();
    for (size_t at = 5; at < words.size();) {
        // The high half is the instruction's length including this word, the low half the opcode:
        // 0x0004002B is four words of opcode 43, OpConstant.
        const uint32_t count = words[at] >> 16;
        // A zero length would keep the loop in place forever; too large a one would copy past the
        // end.
        if (count == 0 || at + count > words.size()) return false;
        SpirvInstruction instruction;
        instruction.op = static_cast<spv::Op>(words[at] & 0xFFFF);
        instruction.operands.assign(words.begin() + at + 1, words.begin() + at + count);
        instructions_.push_back(std::move(instruction));
        at += count;
    }
    Reindex();
    return true;
}

std::vector<uint32_t> SpirvModule::Words() const {
    std::vector<uint32_t> words = header_;
    for (const SpirvInstruction& instruction : instructions_) {
        // Lengths are computed from the operands, so an edit may grow or shrink them freely while
        // the count still fits 16 bits.
        const uint32_t count = static_cast<uint32_t>(instruction.operands.size() + 1);
        words.push_back((count << 16) | static_cast<uint32_t>(instruction.op));
        words.insert(words.end(), instruction.operands.begin(), instruction.operands.end());
    }
    return words;
}

void SpirvModule::Reindex() {
    definitions_.clear();
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const int result = IndexedResultOperand(instructions_[i].op);
        if (result >= 0 && static_cast<size_t>(result) < instructions_[i].operands.size()) {
            // Stores positions, which shift when something is inserted earlier in the list. If two
            // instructions name the same id, the later one wins.
            definitions_[instructions_[i].operands[result]] = i;
        }
    }
}

// The pointer refers into the instruction vector, so adding an instruction, including through
// SetDecoration, can leave it dangling.
const SpirvInstruction* SpirvModule::Definition(uint32_t id) const {
    const auto found = definitions_.find(id);
    return found == definitions_.end() ? nullptr : &instructions_[found->second];
}

std::optional<uint32_t> SpirvModule::ConstantValue(uint32_t id) const {
    const SpirvInstruction* constant = Definition(id);
    // Three operands are type, id and one value word; a 64-bit constant has a second value word
    // and is turned away.
    if (!constant || constant->op != spv::OpConstant || constant->operands.size() != 3) {
        return std::nullopt;
    }
    const SpirvInstruction* type = Definition(constant->operands[0]);
    if (!type || type->op != spv::OpTypeInt) return std::nullopt;
    // Raw bits without regard to sign: a 32-bit -1 comes back as 4294967295.
    return constant->operands[2];
}

std::string SpirvModule::NameOf(uint32_t id) const {
    for (const SpirvInstruction& instruction : instructions_) {
        if (instruction.op == spv::OpName && instruction.operands[0] == id) {
            return instruction.StringAt(1);
        }
    }
    return {};
}

// Debug names need not be unique; the first match in module order is returned.
std::optional<uint32_t> SpirvModule::IdNamed(const std::string& name) const {
    for (const SpirvInstruction& instruction : instructions_) {
        if (instruction.op == spv::OpName && instruction.StringAt(1) == name) {
            return instruction.operands[0];
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> SpirvModule::Decoration(uint32_t id, spv::Decoration decoration) const {
    for (const SpirvInstruction& instruction : instructions_) {
        if (instruction.op == spv::OpDecorate && instruction.operands.size() >= 2 &&
            instruction.operands[0] == id && instruction.operands[1] == decoration) {
            // A decoration without an operand reports 0, the same as one whose operand is 0.
            // Presence is told by the optional, not by its value.
            return instruction.operands.size() > 2 ? instruction.operands[2] : 0;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> SpirvModule::MemberDecoration(uint32_t struct_id, uint32_t member,
                                                      spv::Decoration decoration) const {
    for (const SpirvInstruction& instruction : instructions_) {
        if (instruction.op == spv::OpMemberDecorate && instruction.operands.size() >= 3 &&
            instruction.operands[0] == struct_id && instruction.operands[1] == member &&
            instruction.operands[2] == decoration) {
            return instruction.operands.size() > 3 ? instruction.operands[3] : 0;
        }
    }
    return std::nullopt;
}

void SpirvModule::SetDecoration(uint32_t id, spv::Decoration decoration, uint32_t value) {
    size_t last_annotation = 0;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        SpirvInstruction& instruction = instructions_[i];
        if (instruction.op == spv::OpDecorate || instruction.op == spv::OpMemberDecorate) {
            last_annotation = i;
            if (instruction.op == spv::OpDecorate && instruction.operands.size() == 3 &&
                instruction.operands[0] == id && instruction.operands[1] == decoration) {
                // Changed in place, so no position moves and the index stays valid.
                instruction.operands[2] = value;
                return;
            }
        }
    }
    SpirvInstruction added{spv::OpDecorate, {id, static_cast<uint32_t>(decoration), value}};
    // SPIR-V fixes the order of a module's sections, with annotations ahead of types and
    // constants, so a new decoration joins the existing ones instead of going at the end.
    instructions_.insert(instructions_.begin() + static_cast<long>(last_annotation + 1), added);
    Reindex();
}

}  // namespace stand_in
