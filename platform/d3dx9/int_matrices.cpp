// NOTE: spirv.hpp has its result-and-type table only under this macro.
#define SPV_ENABLE_UTILITY_CODE
#include "d3dx9/int_matrices.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace stand_in {

namespace {

using Instructions = std::vector<SpirvInstruction>;

// Describes one rewritten matrix type: the ids of its column vector type before and after, and its
// number of columns. The integer id is kept because signedness can be read from it alone.
struct IntegerMatrix {
    uint32_t int_column;
    uint32_t float_column;
    uint32_t columns;
};

// SPIR-V allows matrices with floating-point columns only, so an int4x4 has to be held as floats.
// RetypeMatrices changes the types but keeps their ids; from then on, instructions that move
// integers into or out of a matrix disagree with the types, and ConvertUses must follow to put
// conversions around them. matrices_ and float_of_ carry what changed from one call to the other.
// Outside a matrix the values stay integers.
class IntegerMatrixRewrite {
public:
    explicit IntegerMatrixRewrite(SpirvModule* module) : module_(module) {}

    // Turns the matrix types into float ones in place; false when there are none.
    bool RetypeMatrices() {
        Instructions& instructions = module_->instructions();
        for (size_t at = 0; at < instructions.size(); ++at) {
            if (instructions[at].op != spv::OpTypeMatrix) continue;
            const uint32_t int_column = instructions[at].operands[1];
            const SpirvInstruction* column = module_->Definition(int_column);
            const SpirvInstruction* component =
                column ? module_->Definition(column->operands[1]) : nullptr;
            if (!component || component->op != spv::OpTypeInt) continue;
            // Copied out now because TypeBefore edits the instruction list, after which column and
            // component may point at something else.
            const uint32_t int_component = column->operands[1];
            const uint32_t rows = column->operands[2];
            // TypeBefore may insert ahead of the matrix type and moves at along with it, so
            // instructions[at] is still the matrix afterwards. The component goes first because
            // the vector type refers to its id.
            const uint32_t float_component = TypeBefore(&at, spv::OpTypeFloat, {32});
            const uint32_t float_column = TypeBefore(&at, spv::OpTypeVector, {float_component, rows});
            float_of_[int_component] = float_component;
            float_of_[int_column] = float_column;
            instructions[at].operands[1] = float_column;
            matrices_[instructions[at].operands[0]] = {int_column, float_column,
                                                       instructions[at].operands[2]};
        }
        return !matrices_.empty();
    }

    void ConvertUses() {
        RecordResultTypes();
        Instructions out;
        // The result goes into a second list because Convert keeps reading definitions from the
        // old module, which must not change until the last instruction is done.
        for (const SpirvInstruction& i : module_->instructions()) Convert(i, &out);
        // Types belong to the global section, which ends at the first OpFunction. Inserted there,
        // the new pointer types come after the float types they point to.
        const auto first_function =
            std::find_if(out.begin(), out.end(),
                         [](const SpirvInstruction& i) { return i.op == spv::OpFunction; });
        out.insert(first_function, new_pointers_.begin(), new_pointers_.end());
        module_->instructions() = std::move(out);
        module_->Reindex();
    }

private:
    // A type declared before instruction *at: found, moved up, or added.
    uint32_t TypeBefore(size_t* at, spv::Op op, const std::vector<uint32_t>& operands) {
        // SPIR-V does not allow the same scalar or vector type to be declared twice, so an
        // existing one is reused. With the matrix type at 10 and the wanted type at 15, it is
        // taken out of 15, put in at 10, and *at becomes 11. A vector can move up like this
        // because its component was placed first.
        Instructions& instructions = module_->instructions();
        const auto found = std::find_if(instructions.begin(), instructions.end(),
                                        [&](const SpirvInstruction& i) {
            return i.op == op && i.operands.size() == operands.size() + 1 &&
                   std::equal(operands.begin(), operands.end(), i.operands.begin() + 1);
        });
        SpirvInstruction type;
        if (found != instructions.end()) {
            if (static_cast<size_t>(found - instructions.begin()) < *at) return found->operands[0];
            type = *found;
            instructions.erase(found);
        } else {
            type = {op, {module_->NewId()}};
            type.operands.insert(type.operands.end(), operands.begin(), operands.end());
        }
        instructions.insert(instructions.begin() + static_cast<std::ptrdiff_t>(*at), type);
        ++*at;
        module_->Reindex();
        return type.operands[0];
    }

    // Searches the module and the types added during this pass, so chains with the same storage
    // and pointee share one new type.
    uint32_t Pointer(uint32_t storage, uint32_t pointee) {
        for (const Instructions* list : {&module_->instructions(), &new_pointers_}) {
            for (const SpirvInstruction& i : *list) {
                if (i.op == spv::OpTypePointer && i.operands[1] == storage &&
                    i.operands[2] == pointee) {
                    return i.operands[0];
                }
            }
        }
        const uint32_t id = module_->NewId();
        new_pointers_.push_back({spv::OpTypePointer, {id, storage, pointee}});
        return id;
    }

    void RecordResultTypes() {
        for (const SpirvInstruction& i : module_->instructions()) {
            bool has_result = false;
            bool has_type = false;
            spv::HasResultAndType(i.op, &has_result, &has_type);
            if (has_result && has_type && i.operands.size() >= 2) type_of_[i.operands[1]] = i.operands[0];
        }
    }

    bool IsSigned(uint32_t int_type) const {
        const SpirvInstruction* type = module_->Definition(int_type);
        if (type && type->op == spv::OpTypeVector) type = module_->Definition(type->operands[1]);
        // The operands are id, width and signedness, where 1 means signed. An id that leads to no
        // OpTypeInt counts as unsigned.
        return type && type->op == spv::OpTypeInt && type->operands[2] == 1;
    }

    // An integer type that is neither column nor component of a rewritten matrix comes back
    // unchanged.
    uint32_t FloatOf(uint32_t int_type) const {
        const auto found = float_of_.find(int_type);
        return found == float_of_.end() ? int_type : found->second;
    }

    // Whether indexing `type` by `indices` reaches into an integer matrix.
    template <typename IndexValue>
    bool ReachesIntoMatrix(uint32_t type, size_t count, IndexValue index) const {
        for (size_t n = 0; n < count; ++n) {
            // Checked before index n is used, so a matrix counts only if an index is left to go
            // inside it. For a struct {float4, int4x4}, indices {1, 2} step to the matrix and give
            // true; {1} alone stops at it and gives false. A pointer to the whole matrix needs no
            // new type, since the matrix kept its id.
            if (matrices_.count(type)) return true;
            const SpirvInstruction* t = module_->Definition(type);
            if (!t) return false;
            switch (t->op) {
                case spv::OpTypeStruct: {
                    // Struct members differ in type, so the index must be known here. Array
                    // elements share one type, so their index is not asked for and may be computed
                    // at run time.
                    const auto member = index(n);
                    if (!member || *member + 1 >= t->operands.size()) return false;
                    type = t->operands[1 + *member];
                    break;
                }
                case spv::OpTypeArray: case spv::OpTypeRuntimeArray:
                    type = t->operands[1];
                    break;
                default:
                    return false;
            }
        }
        return false;
    }

    uint32_t Emit(spv::Op op, uint32_t type, std::vector<uint32_t> rest, Instructions* out) {
        const uint32_t id = module_->NewId();
        rest.insert(rest.begin(), {type, id});
        out->push_back({op, std::move(rest)});
        return id;
    }

    uint32_t ToFloat(uint32_t int_type, uint32_t value, Instructions* out) {
        return Emit(IsSigned(int_type) ? spv::OpConvertSToF : spv::OpConvertUToF, FloatOf(int_type),
                    {value}, out);
    }

    // The converted value takes the result id of the instruction it replaces, so later users of
    // that id need no change.
    void ToInteger(uint32_t int_type, uint32_t result, uint32_t value, Instructions* out) {
        out->push_back({IsSigned(int_type) ? spv::OpConvertFToS : spv::OpConvertFToU,
                        {int_type, result, value}});
    }

    // Each column through the integer type: the float matrix then holds whole numbers.
    void Truncate(uint32_t matrix_type, uint32_t source_column, uint32_t result, uint32_t value,
                  Instructions* out) {
        const IntegerMatrix& matrix = matrices_.at(matrix_type);
        SpirvInstruction construct{spv::OpCompositeConstruct, {matrix_type, result}};
        // Conversion to integer drops the fraction: a signed column (1.7, -2.3) becomes (1, -2)
        // and goes back to floats as (1.0, -2.0). These steps get new ids; the final construct
        // takes the original result id.
        for (uint32_t c = 0; c < matrix.columns; ++c) {
            const uint32_t column = Emit(spv::OpCompositeExtract, source_column, {value, c}, out);
            const uint32_t whole = Emit(IsSigned(matrix.int_column) ? spv::OpConvertFToS
                                                                    : spv::OpConvertFToU,
                                        matrix.int_column, {column}, out);
            construct.operands.push_back(ToFloat(matrix.int_column, whole, out));
        }
        out->push_back(std::move(construct));
    }

    uint32_t FloatConstant(uint32_t int_constant, Instructions* out) {
        const SpirvInstruction* c = module_->Definition(int_constant);
        if (!c) return int_constant;
        const uint32_t float_type = FloatOf(c->operands[0]);
        if (c->op == spv::OpConstant) {
            // The bits 0xFFFFFFFF give -1.0 for an int, while for a uint 4294967295 rounds to
            // 4294967296.0 as a float. The integer constant itself stays in the module for its
            // other users.
            const uint32_t bits = c->operands[2];
            int32_t as_signed;
            std::memcpy(&as_signed, &bits, sizeof as_signed);
            const float value = IsSigned(c->operands[0]) ? static_cast<float>(as_signed)
                                                         : static_cast<float>(bits);
            uint32_t float_bits;
            std::memcpy(&float_bits, &value, sizeof float_bits);
            return Emit(spv::OpConstant, float_type, {float_bits}, out);
        }
        if (c->op == spv::OpConstantComposite) {
            std::vector<uint32_t> parts;
            for (size_t p = 2; p < c->operands.size(); ++p) {
                // Parts are emitted ahead of the composite that names them, since SPIR-V wants a
                // constant defined before it is used.
                parts.push_back(FloatConstant(c->operands[p], out));
            }
            return Emit(spv::OpConstantComposite, float_type, std::move(parts), out);
        }
        return Emit(c->op, float_type, {}, out);  // OpConstantNull, OpUndef
    }

    bool IsMatrix(uint32_t type) const { return matrices_.count(type) != 0; }
    // Gives 0, which SPIR-V does not allow as an id, when no type was recorded.
    uint32_t TypeOf(uint32_t id) const {
        const auto found = type_of_.find(id);
        return found == type_of_.end() ? 0 : found->second;
    }

    void Convert(const SpirvInstruction& i, Instructions* out) {
        const std::vector<uint32_t>& ops = i.operands;
        switch (i.op) {
            case spv::OpConstantComposite:
                if (!IsMatrix(ops[0])) break;
                {
                    SpirvInstruction matrix{i.op, {ops[0], ops[1]}};
                    for (size_t p = 2; p < ops.size(); ++p) {
                        matrix.operands.push_back(FloatConstant(ops[p], out));
                    }
                    out->push_back(std::move(matrix));
                }
                return;
            case spv::OpAccessChain: case spv::OpInBoundsAccessChain: {
                const SpirvInstruction* base = module_->Definition(TypeOf(ops[2]));
                // A chain can start from a pointer already retyped here, such as a component
                // picked out of a column pointer. type_of_ still has the old integer type for that
                // base, so pointers_into_ has to catch the case.
                const bool inside =
                    pointers_into_.count(ops[2]) ||
                    (base && base->op == spv::OpTypePointer &&
                     ReachesIntoMatrix(base->operands[2], ops.size() - 3, [&](size_t n) {
                         return module_->ConstantValue(ops[3 + n]);
                     }));
                const SpirvInstruction* result = module_->Definition(ops[0]);
                if (!inside || !result) break;
                // Remembers the integer pointee before the type is swapped; OpStore reads it to
                // choose between signed and unsigned conversion.
                pointers_into_[ops[1]] = result->operands[2];
                SpirvInstruction chain = i;
                chain.operands[0] = Pointer(result->operands[1], FloatOf(result->operands[2]));
                out->push_back(std::move(chain));
                return;
            }
            case spv::OpLoad: {
                if (pointers_into_.count(ops[2])) {
                    std::vector<uint32_t> rest(ops.begin() + 2, ops.end());
                    // Loads the float under a new id and converts it into the original one: a
                    // uniform element of 2.9 reads as 2.
                    ToInteger(ops[0], ops[1], Emit(i.op, FloatOf(ops[0]), rest, out), out);
                    return;
                }
                const SpirvInstruction* pointer = module_->Definition(TypeOf(ops[2]));
                // A whole matrix in uniform storage may hold fractions, so its load is truncated
                // column by column. A whole-matrix load from another storage class is passed on
                // unchanged.
                if (!IsMatrix(ops[0]) || !pointer ||
                    pointer->operands[1] != spv::StorageClassUniform) {
                    break;
                }
                std::vector<uint32_t> rest(ops.begin() + 2, ops.end());
                Truncate(ops[0], matrices_.at(ops[0]).float_column, ops[1],
                         Emit(i.op, ops[0], rest, out), out);
                return;
            }
            case spv::OpStore: {
                const auto pointee = pointers_into_.find(ops[0]);
                if (pointee == pointers_into_.end()) break;
                SpirvInstruction store = i;
                store.operands[1] = ToFloat(pointee->second, ops[1], out);
                out->push_back(std::move(store));
                return;
            }
            case spv::OpCompositeExtract: {
                // Type, result and composite come before the indices, hence the 3. The indices are
                // literals here, not ids as in an access chain, so they are used without a
                // constant lookup.
                if (!ReachesIntoMatrix(TypeOf(ops[2]), ops.size() - 3,
                                       [&](size_t n) { return std::optional<uint32_t>(ops[3 + n]); })) {
                    break;
                }
                std::vector<uint32_t> rest(ops.begin() + 2, ops.end());
                ToInteger(ops[0], ops[1], Emit(i.op, FloatOf(ops[0]), rest, out), out);
                return;
            }
            case spv::OpCompositeInsert: {
                if (!ReachesIntoMatrix(TypeOf(ops[3]), ops.size() - 4,
                                       [&](size_t n) { return std::optional<uint32_t>(ops[4 + n]); })) {
                    break;
                }
                SpirvInstruction insert = i;
                // Operand 2 is the value put in and operand 3 the composite, so the indices start
                // at 4.
                insert.operands[2] = ToFloat(TypeOf(ops[2]), ops[2], out);
                out->push_back(std::move(insert));
                return;
            }
            case spv::OpCompositeConstruct:
                if (!IsMatrix(ops[0])) break;
                {
                    SpirvInstruction construct{i.op, {ops[0], ops[1]}};
                    for (size_t p = 2; p < ops.size(); ++p) {
                        construct.operands.push_back(ToFloat(TypeOf(ops[p]), ops[p], out));
                    }
                    out->push_back(std::move(construct));
                }
                return;
            case spv::OpConvertSToF: case spv::OpConvertUToF:
                // The value already is the float matrix.
                if (!IsMatrix(TypeOf(ops[2]))) break;
                out->push_back({spv::OpCopyObject, ops});
                return;
            case spv::OpConvertFToS: case spv::OpConvertFToU: {
                if (!IsMatrix(ops[0])) break;
                const SpirvInstruction* source = module_->Definition(TypeOf(ops[2]));
                if (!source || source->op != spv::OpTypeMatrix) break;
                // The result is held in floats like its source, so what remains of the cast is
                // dropping the fractions: 3.9 becomes 3.0.
                Truncate(ops[0], source->operands[1], ops[1], ops[2], out);
                return;
            }
            default:
                break;
        }
        out->push_back(i);
    }

    SpirvModule* module_;
    std::unordered_map<uint32_t, IntegerMatrix> matrices_;
    std::unordered_map<uint32_t, uint32_t> float_of_;  // integer type → float type
    std::unordered_map<uint32_t, uint32_t> type_of_;
    // Pointers into an integer matrix, retyped to float: their integer pointee.
    std::unordered_map<uint32_t, uint32_t> pointers_into_;
    Instructions new_pointers_;
};

}  // namespace

void ConvertIntegerMatrices(SpirvModule* module) {
    IntegerMatrixRewrite rewrite(module);
    // RetypeMatrices has to run first, since ConvertUses works from the maps it fills. Without an
    // integer matrix the second step is skipped and the instructions stay as they were.
    if (rewrite.RetypeMatrices()) rewrite.ConvertUses();
}

}  // namespace stand_in
