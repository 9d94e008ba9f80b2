#include "syntax/operator_text.h"

namespace hlsl {

const char* BinaryOperatorText(BinaryOp op) {
    switch (op) {
        case BinaryOp::kAdd: return "+";
        case BinaryOp::kSub: return "-";
        case BinaryOp::kMul: return "*";
        case BinaryOp::kDiv: return "/";
        case BinaryOp::kMod: return "%";
        case BinaryOp::kLess: return "<";
        case BinaryOp::kGreater: return ">";
        case BinaryOp::kLessEqual: return "<=";
        case BinaryOp::kGreaterEqual: return ">=";
        case BinaryOp::kEqual: return "==";
        case BinaryOp::kNotEqual: return "!=";
        case BinaryOp::kLogicalAnd: return "&&";
        case BinaryOp::kLogicalOr: return "||";
        case BinaryOp::kBitAnd: return "&";
        case BinaryOp::kBitOr: return "|";
        case BinaryOp::kBitXor: return "^";
        case BinaryOp::kShiftLeft: return "<<";
        case BinaryOp::kShiftRight: return ">>";
        case BinaryOp::kAssign: return "=";
        case BinaryOp::kAddAssign: return "+=";
        case BinaryOp::kSubAssign: return "-=";
        case BinaryOp::kMulAssign: return "*=";
        case BinaryOp::kDivAssign: return "/=";
        case BinaryOp::kModAssign: return "%=";
        case BinaryOp::kAndAssign: return "&=";
        case BinaryOp::kOrAssign: return "|=";
        case BinaryOp::kXorAssign: return "^=";
        case BinaryOp::kShiftLeftAssign: return "<<=";
        case BinaryOp::kShiftRightAssign: return ">>=";
        case BinaryOp::kComma: return ",";
    }
    return "?";
}

BinaryOp ArithmeticOf(BinaryOp op) {
    switch (op) {
        case BinaryOp::kAddAssign: return BinaryOp::kAdd;
        case BinaryOp::kSubAssign: return BinaryOp::kSub;
        case BinaryOp::kMulAssign: return BinaryOp::kMul;
        case BinaryOp::kDivAssign: return BinaryOp::kDiv;
        case BinaryOp::kModAssign: return BinaryOp::kMod;
        default: return op;
    }
}

}  // namespace hlsl
