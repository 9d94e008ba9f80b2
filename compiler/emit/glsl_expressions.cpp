// Each instruction as one GLSL expression with Direct3D's meaning.
#include <algorithm>
#include <cstring>

#include "emit/glsl_function.h"

namespace hlsl::emit {

namespace {

using ir::Op;
using ir::Scalar;
using ir::Type;

// Besides being the in-order mask, this gives single-component masks: kIdentity + 2 with a width
// of 1 selects component 2 alone, which is how Component uses it.
constexpr uint8_t kIdentity[4] = {0, 1, 2, 3};

// Any op that is not listed comes out as !=, so callers must have checked IsComparison first.
const char* ComparisonOperator(Op op) {
    switch (op) {
        case Op::kLess: return " < ";
        case Op::kLessEqual: return " <= ";
        case Op::kGreater: return " > ";
        case Op::kGreaterEqual: return " >= ";
        case Op::kEqual: return " == ";
        default: return " != ";
    }
}

// GLSL's < takes scalars only, and == on vectors gives one bool for the whole. These functions
// compare component by component and give a bool vector. The opening parenthesis is part of the
// text, and the caller closes it.
const char* ComparisonFunction(Op op) {
    switch (op) {
        case Op::kLess: return "lessThan(";
        case Op::kLessEqual: return "lessThanEqual(";
        case Op::kGreater: return "greaterThan(";
        case Op::kGreaterEqual: return "greaterThanEqual(";
        case Op::kEqual: return "equal(";
        default: return "notEqual(";
    }
}

// The widths must match too: components 0, 1 of a four-wide value are in order but still need a
// swizzle to drop the other two.
bool IsIdentity(const uint8_t* components, int width, int of_width) {
    if (width != of_width) return false;
    for (int i = 0; i < width; ++i)
        if (components[i] != i) return false;
    return true;
}

}  // namespace

// Writes an inlined value's expression in place of its name. written_in_ holds the number of the
// statement the value last came out in; Statement raises the number before each attempt, so the
// initial 0 means not written yet.
void FunctionWriter::ReadInlined(const ir::Instruction& inlined, Out& o) {
    const ir::ValueId value = inlined.result;
    // A second copy: the statement is written again with the value as a temporary, so this
    // copy is never kept, and what is inside it comes out once, in the temporary.
    if (written_in_[value] == statement_) {
        // Leaves a gap in the text. That is harmless because Statement sees repeated_ filled, cuts
        // the whole attempt away and writes it again.
        repeated_.push_back(value);
        return;
    }
    written_in_[value] = statement_;
    // Names, indexing, swizzles and calls bind tighter than any operator around them.
    const bool primary = inlined.op == Op::kLoad || inlined.op == Op::kLoadUniform ||
                         inlined.op == Op::kSwizzle || inlined.op == Op::kConstruct ||
                         inlined.op == Op::kConvert || inlined.op == Op::kBroadcast;
    // An inlined a + b read by a multiplication must come out as (a + b) * c. The parentheses also
    // let a reader append a swizzle to the whole expression.
    if (!primary) o << '(';
    Expression(inlined, o);
    if (!primary) o << ')';
}

// The fallback when an instruction cannot be written from its operands. One scalar in a
// constructor fills every component, so vec3(0) and bool(0) both work, the latter as false.
void FunctionWriter::Zero(Type type, Out& o) const { o << TypeName(type) << "(0)"; }

// A constructor with one scalar argument repeats it, so the scalar is read once and an inlined one
// needs no temporary.
void FunctionWriter::Broadcast(ir::ValueId scalar, int width, Out& o) {
    o << TypeName(TypeOf(scalar).scalar, width) << '(';
    Read(scalar, o);
    o << ')';
}

void FunctionWriter::Component(ir::ValueId value, int component, Out& o) {
    const Type type = TypeOf(value);
    // A scalar stands for all of its components, so asking for component 3 of one gives its only
    // value. The mask keeps c within the four entries of bits and kIdentity.
    const int c = type.width == 1 ? 0 : component & 3;
    // A constant gives just the literal of the component asked for, with no vector to swizzle.
    if (const ir::ConstantValue* constant = ConstantOf(value)) {
        ScalarLiteral(type.scalar, constant->bits[c], o);
        return;
    }
    Read(value, o);
    if (type.width > 1) o.Swizzle(kIdentity + c, 1);
}

// Writes `width` components of a value, picked by `components`, which must hold at least that many
// entries unless the value is a scalar.
void FunctionWriter::Swizzled(ir::ValueId value, const uint8_t* components, int width, Out& o) {
    const Type type = TypeOf(value);
    if (const ir::ConstantValue* constant = ConstantOf(value)) {
        // Works on a copy because the type in the value table decides how the bits are written, as
        // in CollectConstants, and the program must stay unchanged.
        ir::ConstantValue typed = *constant;
        typed.type = type;
        ConstantLiteral(typed, components, width, o);
        return;
    }
    // GLSL 330 has no swizzle on a scalar, so a wider result is made by a constructor and the
    // component list is ignored.
    if (type.width == 1) {
        if (width == 1) {
            Read(value, o);
        } else {
            o << TypeName(type.scalar, width) << '(';
            Read(value, o);
            o << ')';
        }
        return;
    }
    Read(value, o);
    if (!IsIdentity(components, width, type.width)) o.Swizzle(components, width);
}

void FunctionWriter::Index(ir::ValueId value, uint32_t length, Out& o) {
    const Type type = TypeOf(value);
    if (const ir::ConstantValue* constant = ConstantOf(value)) {
        const uint32_t bits = constant->bits[0];
        // The same bits mean different indices: 0xffffffff is -1 as an int and clamps to 0, but
        // 4294967295 as a uint and clamps to the last element. 64 bits hold both.
        int64_t index =
            type.scalar == Scalar::kUint ? int64_t{bits} : int64_t{static_cast<int32_t>(bits)};
        if (type.scalar == Scalar::kFloat) {
            float f;
            std::memcpy(&f, &bits, 4);
            // Truncates, so 2.7 gives 2. The range is tested before the cast because casting a
            // float that does not fit is undefined; NaN fails the test and gives 0.
            index = f >= 0.0f && f < 1e9f ? static_cast<int64_t>(f) : 0;
        }
        // With a length of 4, index 7 becomes 3. A length of 0 must not give a last index of -1,
        // since std::clamp needs its lower bound to be no greater than its upper one.
        const int64_t last = length > 0 ? int64_t{length} - 1 : 0;
        o << static_cast<uint32_t>(std::clamp<int64_t>(index, 0, last));
        return;
    }
    // Lowering keeps dynamic indices inside the array.
    if (type.scalar == Scalar::kFloat) {
        // Every call of an fx_ helper goes with a Need for the same helper; change the two
        // together.
        helpers_->Need(Helper::kToInt);
        o << "fx_int(";
    } else if (type.scalar != Scalar::kInt) {
        o << "int(";
    }
    Component(value, 0, o);
    // Closes the parenthesis opened above for all types but int, which is written bare.
    if (type.scalar != Scalar::kInt) o << ')';
}

// Writes no parentheses around the result; ReadInlined adds them where the expression lands inside
// another. Ops without a case go to Arithmetic, which gives zero for those it does not know
// either.
void FunctionWriter::Expression(const ir::Instruction& instruction, Out& o) {
    switch (instruction.op) {
        case Op::kConstant: ConstantLiteral(instruction.constant, o); return;
        case Op::kLoad: Load(instruction, o); return;
        case Op::kLoadUniform: LoadUniform(instruction, o); return;
        case Op::kLoadInput: LoadInput(instruction, o); return;
        case Op::kSwizzle:
        case Op::kConstruct:
        case Op::kConvert:
        case Op::kBroadcast: Compose(instruction, o); return;
        case Op::kSelect: Select(instruction, o); return;
        case Op::kIntrinsic: CallIntrinsic(instruction, o); return;
        case Op::kSample: SampleTexture(instruction, o); return;
        case Op::kAdd:
        case Op::kSub:
        case Op::kMul: Infix(instruction, o); return;
        default: Arithmetic(instruction, o); return;
    }
}

void FunctionWriter::Infix(const ir::Instruction& instruction, Out& o) {
    if (instruction.operands.empty()) {
        Zero(TypeOf(instruction.result), o);
        return;
    }
    const Op op = instruction.op;
    // Operand brings a scalar to the result's width, so a float times a float3 is written as
    // vec3(s) * v. A missing second operand reads as 0.
    Operand(instruction, 0, o);
    o << (op == Op::kAdd ? " + " : op == Op::kSub ? " - " : " * ");
    Operand(instruction, 1, o);
}

void FunctionWriter::Compose(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    const auto& operands = instruction.operands;
    switch (instruction.op) {
        case Op::kSwizzle:
            if (operands.size() != 1) break;
            Swizzled(operands[0], instruction.components, result.width, o);
            return;
        case Op::kConstruct:
            // Operands keep their own widths and go in order, so together they must fill the
            // result: a float2 and two floats make vec4(a, b, c).
            o << TypeName(result) << '(';
            for (size_t i = 0; i < operands.size(); ++i) {
                if (i) o << ", ";
                Read(operands[i], o);
            }
            o << ')';
            return;
        case Op::kConvert: {
            if (operands.size() != 1) break;
            // Takes the operand's scalar type but the result's width, because Widened has already
            // widened the text inside and Converted needs equal widths. A float going to int3
            // becomes fx_int(vec3(x)).
            const Type from{TypeOf(operands[0]).scalar, result.width};
            Converted(from, result, o, [&] { Widened(operands[0], result.width, o); });
            return;
        }
        case Op::kBroadcast: {
            if (operands.size() != 1) break;
            // Converts one component first and repeats it afterwards, so a float going to int3
            // becomes ivec3(fx_int(x)) with a single scalar conversion.
            const Type from{TypeOf(operands[0]).scalar, 1};
            if (result.width > 1) o << TypeName(result) << '(';
            Converted(from, {result.scalar, 1}, o, [&] { Component(operands[0], 0, o); });
            if (result.width > 1) o << ')';
            return;
        }
        default: break;
    }
    // A malformed instruction still gives GLSL that compiles.
    Zero(result, o);
}

// Reads a variable, or one element of an array, then picks components from it. An unknown variable
// reads as zero.
void FunctionWriter::Load(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    if (instruction.variable >= program_.variables.size()) {
        Zero(result, o);
        return;
    }
    const ir::Variable& variable = program_.variables[instruction.variable];
    // A scalar variable read at a greater width is wrapped whole, index included, and takes no
    // swizzle afterwards.
    const bool broadcast = variable.type.width == 1 && result.width > 1;
    if (broadcast) o << TypeName(result) << '(';
    o << names_.variables[instruction.variable];
    if (variable.array_length > 0) {
        o << '[';
        // An array read without an index operand takes element 0.
        if (instruction.operands.empty())
            o << '0';
        else
            Index(instruction.operands[0], variable.array_length, o);
        o << ']';
    }
    if (broadcast) o << ')';
    if (variable.type.width > 1 &&
        !IsIdentity(instruction.components, result.width, variable.type.width))
        o.Swizzle(instruction.components, result.width);
}

void FunctionWriter::LoadUniform(const ir::Instruction& instruction, Out& o) {
    // The registers' floats as they are: lowering converts int and bool uniforms.
    const Type result = TypeOf(instruction.result);
    // The bounds test comes first so that the later one can index uniforms. A negative register
    // means that none was assigned, and such a uniform reads as zero, as does any uniform when
    // fx_c has no registers.
    if (instruction.uniform >= program_.uniforms.size() || names_.constant_registers == 0 ||
        program_.uniforms[instruction.uniform].assigned_register < 0) {
        Zero(result, o);
        return;
    }
    const ir::Uniform& uniform = program_.uniforms[instruction.uniform];
    const uint32_t base =
        static_cast<uint32_t>(uniform.assigned_register) + instruction.register_offset;
    o << "fx_c[";
    if (instruction.operands.empty()) {
        // Keeps a fixed register inside fx_c. The length is known to be above 0 here, so the
        // subtraction cannot wrap.
        o << std::min(base, names_.constant_registers - 1);
    } else {
        o << base << " + ";
        // With base 8, stride 4 and limit 3, a constant index of 5 is clamped to 2 and gives
        // fx_c[8 + 2 * 4]. A limit of 0 counts as 1, which leaves index 0.
        Index(instruction.operands[0], std::max(instruction.index_limit, 1u), o);
        if (instruction.index_stride != 1) o << " * " << instruction.index_stride;
    }
    o << ']';
    // A register has four components, so any narrower result needs a swizzle.
    if (!IsIdentity(instruction.components, result.width, 4))
        o.Swizzle(instruction.components, result.width);
}

void FunctionWriter::LoadInput(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    if (instruction.input >= program_.inputs.size()) {
        Zero(result, o);
        return;
    }
    const std::string& whole = names_.inputs[instruction.input];
    const int width = program_.inputs[instruction.input].type.width;
    // A scalar input cannot be swizzled, so a wider result repeats it and the component list is
    // not used.
    if (width == 1) {
        if (result.width == 1)
            o << whole;
        else
            o << TypeName(result) << '(' << whole << ')';
        return;
    }
    o << whole;
    if (!IsIdentity(instruction.components, result.width, width))
        o.Swizzle(instruction.components, result.width);
}

void FunctionWriter::OpaqueConstant(ir::ValueId constant, Out& o) {
    // Adding 0 changes no comparison: -0 and 0 compare equal, NaN stays NaN.
    const Scalar scalar = TypeOf(constant).scalar;
    // A bool cannot be added to, so it is written plainly.
    if (scalar == Scalar::kBool) {
        Read(constant, o);
        return;
    }
    // Raised here so that ReadsOpaqueZero can tell that the text refers to fx_zero.
    reads_opaque_zero_ = true;
    // A bound of 16 becomes (16 + fx_zero). fx_zero is added as it is to an int and converted for
    // the other types, since both sides of the sum must match.
    o << '(' << Value(constant);
    if (scalar == Scalar::kInt)
        o << " + fx_zero)";
    else
        o << " + " << TypeName(scalar, 1) << "(fx_zero))";
}

bool FunctionWriter::IsFiniteNonZero(ir::ValueId value) const {
    const ir::ConstantValue* constant = ConstantOf(value);
    if (!constant || TypeOf(value).scalar != Scalar::kFloat) return false;
    const int width = TypeOf(value).width;
    for (int c = 0; c < width; ++c) {
        // Dropping the sign bit makes -0 (0x80000000) equal to 0. From 0x7f800000 up are infinity
        // and the NaNs, while 2.0 (0x40000000) passes. One failing component rejects the whole
        // vector.
        const uint32_t magnitude = constant->bits[c] & 0x7fffffffu;
        if (magnitude == 0 || magnitude >= 0x7f800000u) return false;
    }
    return true;
}

void FunctionWriter::Arithmetic(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    const int width = result.width;
    if (instruction.operands.empty()) {
        Zero(result, o);
        return;
    }
    const Scalar scalar = TypeOf(instruction.operands[0]).scalar;
    // Each call writes the operand anew. An expansion that calls one twice makes Statement turn an
    // inlined operand into a temporary.
    const auto a = [&] { Operand(instruction, 0, o); };
    const auto b = [&] { Operand(instruction, 1, o); };
    const auto call = [&](const char* function) {
        o << function;
        a();
        o << ", ";
        b();
        o << ')';
    };
    const Op op = instruction.op;
    if (IsComparison(op)) {
        if (width == 1) {
            // WriteBlock sets in_hidden_test_ around an exit test, and a comparison inlined into
            // that test is written while it is set. At this width a constant needs no widening, so
            // OpaqueConstant can replace Operand.
            const auto side = [&](size_t i) {
                if (in_hidden_test_ && ConstantOf(instruction.operands[i]))
                    OpaqueConstant(instruction.operands[i], o);
                else
                    Operand(instruction, i, o);
            };
            side(0);
            o << ComparisonOperator(op);
            side(1);
        } else {
            call(ComparisonFunction(op));
        }
        return;
    }
    switch (op) {
        case Op::kNeg:
            // The parentheses keep an operand whose text starts with a minus from forming the --
            // operator.
            o << "-(";
            a();
            o << ')';
            return;
        case Op::kDiv:
        case Op::kMod:
            // Integer division and remainder go through helpers, chosen by signedness and
            // operation, in place of GLSL's / and %.
            if (scalar == Scalar::kInt || scalar == Scalar::kUint) {
                const bool is_int = scalar == Scalar::kInt;
                const bool divide = op == Op::kDiv;
                helpers_->Need(is_int ? (divide ? Helper::kIntDiv : Helper::kIntMod)
                                      : (divide ? Helper::kUintDiv : Helper::kUintMod));
                call(is_int ? (divide ? "fx_idiv(" : "fx_imod(")
                            : (divide ? "fx_udiv(" : "fx_umod("));
                return;
            }
            if (op == Op::kDiv) {
                // Only a zero divisor makes 0 / b differ from GLSL's division.
                if (IsFiniteNonZero(instruction.operands[1])) {
                    a();
                    o << " / ";
                    b();
                    return;
                }
                helpers_->Need(Helper::kFloatDiv);
                call("fx_fdiv(");
                return;
            }
            // fmod: the sign of the dividend.
            a();
            o << " - ";
            b();
            // For -7 and 3 the quotient is about -2.33, truncated to -2, and -7 - 3 * -2 gives -1.
            // floor would give 2, with the divisor's sign.
            o << " * trunc(";
            a();
            o << " / ";
            b();
            o << ')';
            return;
        case Op::kLogicalNot:
            // The ! operator takes a single bool; bool vectors need not().
            o << (width == 1 ? "!(" : "not(");
            a();
            o << ')';
            return;
        case Op::kLogicalAnd:
        case Op::kLogicalOr: {
            // && and || take single bools too, so a vector is built component by component, as in
            // bvec2(a.x && b.x, a.y && b.y).
            const char* joiner = op == Op::kLogicalAnd ? " && " : " || ";
            if (width == 1) {
                a();
                o << joiner;
                b();
                return;
            }
            const ir::ValueId left = instruction.operands[0];
            // A missing right operand repeats the left, which leaves its value unchanged under
            // both operators.
            const ir::ValueId right =
                instruction.operands.size() > 1 ? instruction.operands[1] : left;
            o << TypeName(result) << '(';
            for (int i = 0; i < width; ++i) {
                if (i) o << ", ";
                Component(left, i, o);
                o << joiner;
                Component(right, i, o);
            }
            o << ')';
            return;
        }
        default: break;
    }
    Zero(result, o);
}

void FunctionWriter::Select(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    if (instruction.operands.size() != 3) {
        Zero(result, o);
        return;
    }
    const ir::ValueId condition = instruction.operands[0];
    const ir::ValueId if_true = instruction.operands[1];
    const ir::ValueId if_false = instruction.operands[2];
    // One bool picks between whole values, so both sides are widened to the result to give ?:
    // matching types.
    if (TypeOf(condition).width == 1) {
        Component(condition, 0, o);
        o << " ? ";
        Widened(if_true, result.width, o);
        o << " : ";
        Widened(if_false, result.width, o);
        return;
    }
    if (result.scalar == Scalar::kFloat) {  // mix with bools selects, it does not blend
        // The false value goes first: mix returns its second argument where the bool is true.
        o << "mix(";
        Widened(if_false, result.width, o);
        o << ", ";
        Widened(if_true, result.width, o);
        o << ", ";
        Read(condition, o);
        o << ')';
        return;
    }
    // In GLSL 330 mix takes bools only with float values, so int, uint and bool vectors choose
    // each component with its own ?:.
    o << TypeName(result) << '(';
    for (int i = 0; i < result.width; ++i) {
        if (i) o << ", ";
        Component(condition, i, o);
        o << " ? ";
        Component(if_true, i, o);
        o << " : ";
        Component(if_false, i, o);
    }
    o << ')';
}

void FunctionWriter::SampleTexture(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    // A sampler with no element names has nothing to look up and reads as zero. This test also
    // keeps elements.size() - 1 below from wrapping.
    if (instruction.sampler >= program_.samplers.size() || instruction.operands.empty() ||
        names_.samplers[instruction.sampler].empty()) {
        Zero(result, o);
        return;
    }
    const ir::Sampler& sampler = program_.samplers[instruction.sampler];
    const std::vector<std::string>& elements = names_.samplers[instruction.sampler];
    const size_t element = std::min<size_t>(instruction.sampler_element, elements.size() - 1);
    // Elements of one sampler array can differ in dimension, so an element's own entry wins over
    // the sampler's where there is one.
    const ir::SamplerDim dim =
        sampler.element_dims.empty() ? sampler.dim : sampler.element_dims[element];
    // Volumes and cubes both take three coordinates.
    const int size = dim == ir::SamplerDim::k1D ? 1 : dim == ir::SamplerDim::k2D ? 2 : 3;
    // Fits a coordinate to the lookup: a wider value is cut to its first components, a scalar is
    // repeated, and anything between is padded, so a float2 for a cube becomes vec3(p, 0.0).
    const auto coordinate = [&](ir::ValueId value, int width) {
        const int available = TypeOf(value).width;
        if (available >= width || available == 1) {
            Swizzled(value, kIdentity, width, o);
            return;
        }
        o << TypeName(Scalar::kFloat, width) << '(';
        Read(value, o);
        for (int i = available; i < width; ++i) o << ", 0.0";
        o << ')';
    };
    const auto name = [&] { o << elements[element]; };
    const ir::ValueId p = instruction.operands[0];
    switch (instruction.sample) {
        case ir::SampleKind::kPlain:
        case ir::SampleKind::kBias:
        case ir::SampleKind::kLod:
            o << (instruction.sample == ir::SampleKind::kLod ? "textureLod(" : "texture(");
            name();
            o << ", ";
            coordinate(p, size);
            if (instruction.sample != ir::SampleKind::kPlain) {
                o << ", ";
                // The bias or the level travels in the fourth component of the coordinate. An
                // inlined p is then read twice and becomes a temporary.
                Component(p, 3, o);
            }
            o << ')';
            break;
        case ir::SampleKind::kGrad:
            // Needs the coordinate and its two derivatives, in that order, each fitted to the
            // sampler's size.
            if (instruction.operands.size() != 3) {
                Zero(result, o);
                return;
            }
            o << "textureGrad(";
            name();
            for (int i = 0; i < 3; ++i) {
                o << ", ";
                coordinate(instruction.operands[i], size);
            }
            o << ')';
            break;
        case ir::SampleKind::kProj:
            // textureProj has no form for cubes, so the division by w is written out.
            if (dim == ir::SamplerDim::kCube) {
                o << "texture(";
                name();
                o << ", ";
                coordinate(p, 3);
                o << " / ";
                Component(p, 3, o);
                o << ')';
            } else {
                o << "textureProj(";
                name();
                o << ", ";
                // With four components textureProj divides by the last one for 1D, 2D and 3D
                // alike, skipping those the dimension does not use.
                coordinate(p, 4);
                o << ')';
            }
            break;
    }
    // The lookups give four components, and a narrower result keeps the first ones.
    if (result.width < 4) o.Swizzle(kIdentity, result.width);
}

}  // namespace hlsl::emit
