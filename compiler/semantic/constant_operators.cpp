// The table of constant operators. ps_3_0 has no integer registers, so the
// bitwise operators exist only where the compiler folds them; they act on the
// 32-bit two's complement value, as on later targets: a shift takes its count
// modulo 32 (1 << 33 is 2, 1 << -1 is INT_MIN), >> keeps an int's sign and
// fills a uint with zeros.
#include "semantic/constant_operators.h"

#include <cmath>
#include <cstdint>

namespace hlsl::semantic {

namespace {

bool IsInteger(ScalarKind kind) { return kind == ScalarKind::kInt || kind == ScalarKind::kUint; }

// The operand's 32 bits; operands arrive in their kind's range.
uint32_t Bits(double x) { return static_cast<uint32_t>(static_cast<int64_t>(x)); }

// Bits read back as the kind holds them.
double FromBits(uint32_t bits, ScalarKind kind) {
    return kind == ScalarKind::kUint ? static_cast<double>(bits)
                                     : static_cast<double>(static_cast<int32_t>(bits));
}

std::optional<double> Integer(BinaryOp op, double a, double b, ScalarKind kind) {
    const uint32_t x = Bits(a);
    const uint32_t y = Bits(b);
    switch (op) {
        // Exact in a double: the caller saturates an int, wraps a uint.
        case BinaryOp::kAdd: return a + b;
        case BinaryOp::kSub: return a - b;
        case BinaryOp::kMul: return kind == ScalarKind::kUint ? static_cast<double>(x * y) : a * b;
        // Toward zero; the remainder has the dividend's sign. By zero: not
        // folded, the division check after propagation reports it.
        case BinaryOp::kDiv:
            if (b == 0) return std::nullopt;
            return std::trunc(a / b);
        case BinaryOp::kMod:
            if (b == 0) return std::nullopt;
            return std::fmod(a, b);
        case BinaryOp::kBitAnd: return FromBits(x & y, kind);
        case BinaryOp::kBitOr: return FromBits(x | y, kind);
        case BinaryOp::kBitXor: return FromBits(x ^ y, kind);
        case BinaryOp::kShiftLeft: return FromBits(x << (y & 31), kind);
        case BinaryOp::kShiftRight:
            if (kind == ScalarKind::kUint) return FromBits(x >> (y & 31), kind);
            return static_cast<double>(static_cast<int32_t>(x) >> (y & 31));
        default: return std::nullopt;
    }
}

}  // namespace

bool IsBitwise(BinaryOp op) {
    return (op >= BinaryOp::kBitAnd && op <= BinaryOp::kShiftRight) ||
           (op >= BinaryOp::kAndAssign && op <= BinaryOp::kShiftRightAssign);
}

std::optional<double> FoldBinary(BinaryOp op, double a, double b, ScalarKind kind) {
    switch (op) {
        case BinaryOp::kLess: return a < b;
        case BinaryOp::kGreater: return a > b;
        case BinaryOp::kLessEqual: return a <= b;
        case BinaryOp::kGreaterEqual: return a >= b;
        case BinaryOp::kEqual: return a == b;
        case BinaryOp::kNotEqual: return a != b;
        case BinaryOp::kLogicalAnd: return a != 0 && b != 0;
        case BinaryOp::kLogicalOr: return a != 0 || b != 0;
        default: break;
    }
    if (IsInteger(kind)) return Integer(op, a, b, kind);
    switch (op) {
        // Floats: division by zero is an infinity or a NaN, not an error.
        case BinaryOp::kAdd: return a + b;
        case BinaryOp::kSub: return a - b;
        case BinaryOp::kMul: return a * b;
        case BinaryOp::kDiv: return a / b;
        case BinaryOp::kMod: return std::fmod(a, b);
        default: return std::nullopt;
    }
}

std::optional<double> FoldUnary(UnaryOp op, double x, ScalarKind kind) {
    switch (op) {
        case UnaryOp::kPlus: return x;
        case UnaryOp::kMinus: return -x;
        case UnaryOp::kNot: return x == 0 ? 1 : 0;
        case UnaryOp::kBitNot:
            if (!IsInteger(kind)) return std::nullopt;
            return FromBits(~Bits(x), kind);
        default: return std::nullopt;
    }
}

}  // namespace hlsl::semantic
