#include "preprocess/if_expression.h"

#include <cstdint>
#include <string>

#include "preprocess/bounds.h"
#include "preprocess/number_literal.h"

namespace hlsl {
namespace {

// Windows evaluates #if in 32-bit unsigned integers: -1 == 0xffffffff,
// 8 / -3 == 0, and literals keep their low 32 bits whatever their suffix.
struct Value {
    uint32_t bits = 0;

    bool IsTrue() const { return bits != 0; }
};

Value Bool(bool b) { return {b ? 1u : 0u}; }

int Precedence(const PpToken& t) {
    if (t.kind != PpKind::kPunctuator) return 0;
    static constexpr struct {
        std::string_view op;
        int precedence;
    } kTable[] = {
        {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6},
        {"!=", 6}, {"<", 7},  {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
        {">>", 8}, {"+", 9},  {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10},
    };
    for (const auto& entry : kTable) {
        if (entry.op == t.text) return entry.precedence;
    }
    return 0;
}

Value Shift(Value a, Value b, bool left) {
    if (b.bits >= 32) return {0};
    return {left ? a.bits << b.bits : a.bits >> b.bits};
}

Value Compare(std::string_view op, Value a, Value b) {
    if (op == "<") return Bool(a.bits < b.bits);
    if (op == ">") return Bool(a.bits > b.bits);
    if (op == "<=") return Bool(a.bits <= b.bits);
    if (op == ">=") return Bool(a.bits >= b.bits);
    if (op == "==") return Bool(a.bits == b.bits);
    return Bool(a.bits != b.bits);
}

class Evaluator {
public:
    Evaluator(const std::vector<PpToken>& tokens, std::string_view directive,
              const MacroTable& macros, Reporter* reporter)
        : tokens_(tokens), directive_(directive), macros_(macros), reporter_(reporter) {}

    bool Evaluate(bool* value) {
        Value v = Conditional(true);
        if (!failed_ && pos_ < tokens_.size()) Unexpected(tokens_[pos_]);
        *value = v.IsTrue();
        return !failed_;
    }

private:
    class DepthGuard {
    public:
        explicit DepthGuard(Evaluator* e) : e_(e) { ++e_->depth_; }
        ~DepthGuard() { --e_->depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        Evaluator* e_;
    };

    const PpToken* Peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
    bool PeekIs(std::string_view punctuator) const {
        return pos_ < tokens_.size() && tokens_[pos_].Is(punctuator);
    }

    void Fail(SourceLocation where, std::string text) {
        if (!failed_) reporter_->Error(where, std::move(text));
        failed_ = true;
    }
    void Unexpected(const PpToken& t) {
        Fail(t.where, "unexpected '" + std::string(t.text) + "' in " + std::string(directive_) +
                          " expression");
    }
    void MissingAtEnd() {
        Fail(tokens_.back().where,
             "missing value at the end of " + std::string(directive_) + " expression");
    }
    bool TooDeep() {
        if (depth_ <= preprocess::kMaxExpressionDepth) return false;
        Fail(tokens_[pos_ < tokens_.size() ? pos_ : tokens_.size() - 1].where,
             std::string(directive_) + " expression nested too deeply");
        return true;
    }

    Value Conditional(bool eval) {
        DepthGuard guard(this);
        if (TooDeep()) return {};
        Value condition = Binary(1, eval);
        if (failed_ || !PeekIs("?")) return condition;
        ++pos_;
        Value a = Conditional(eval && condition.IsTrue());
        if (failed_) return {};
        if (!PeekIs(":")) {
            if (Peek() == nullptr) {
                Fail(tokens_.back().where,
                     "expected ':' in " + std::string(directive_) + " expression");
            } else {
                Unexpected(*Peek());
            }
            return {};
        }
        ++pos_;
        Value b = Conditional(eval && !condition.IsTrue());
        return condition.IsTrue() ? a : b;
    }

    Value Binary(int min_precedence, bool eval) {
        Value left = Unary(eval);
        while (!failed_) {
            const PpToken* op = Peek();
            int precedence = op == nullptr ? 0 : Precedence(*op);
            if (precedence == 0 || precedence < min_precedence) break;
            ++pos_;
            if (op->text == "&&") {
                Value right = Binary(precedence + 1, eval && left.IsTrue());
                left = Bool(left.IsTrue() && right.IsTrue());
            } else if (op->text == "||") {
                Value right = Binary(precedence + 1, eval && !left.IsTrue());
                left = Bool(left.IsTrue() || right.IsTrue());
            } else {
                Value right = Binary(precedence + 1, eval);
                left = Apply(*op, left, right, eval);
            }
        }
        return left;
    }

    Value Apply(const PpToken& op, Value a, Value b, bool eval) {
        std::string_view o = op.text;
        if (o == "<<" || o == ">>") return Shift(a, b, o == "<<");
        if (Precedence(op) == 6 || Precedence(op) == 7) return Compare(o, a, b);
        if (o == "+") return {a.bits + b.bits};
        if (o == "-") return {a.bits - b.bits};
        if (o == "*") return {a.bits * b.bits};
        if (o == "&") return {a.bits & b.bits};
        if (o == "^") return {a.bits ^ b.bits};
        if (o == "|") return {a.bits | b.bits};
        // / and %
        if (b.bits == 0) {
            if (eval)
                Fail(op.where, "division by zero in " + std::string(directive_) + " expression");
            return {0};
        }
        return {o == "/" ? a.bits / b.bits : a.bits % b.bits};
    }

    Value Unary(bool eval) {
        DepthGuard guard(this);
        if (TooDeep()) return {};
        const PpToken* t = Peek();
        if (t == nullptr) {
            MissingAtEnd();
            return {};
        }
        if (t->Is("+") || t->Is("-") || t->Is("~") || t->Is("!")) {
            ++pos_;
            Value v = Unary(eval);
            if (t->Is("-")) return {0u - v.bits};
            if (t->Is("~")) return {~v.bits};
            if (t->Is("!")) return Bool(!v.IsTrue());
            return v;
        }
        return Primary(eval);
    }

    Value Primary(bool eval) {
        const PpToken& t = tokens_[pos_++];
        switch (t.kind) {
            case PpKind::kNumber: return Number(t);
            case PpKind::kIdentifier: return t.text == "defined" ? Defined(t) : Value{};
            case PpKind::kPunctuator:
                if (t.Is("(")) {
                    Value v = Conditional(eval);
                    if (failed_) return {};
                    if (PeekIs(")")) {
                        ++pos_;
                    } else if (Peek() == nullptr) {
                        Fail(t.where, "missing ')' in " + std::string(directive_) + " expression");
                    } else {
                        Unexpected(*Peek());
                    }
                    return v;
                }
                break;
            default: break;
        }
        Unexpected(t);
        return {};
    }

    Value Number(const PpToken& t) {
        NumberScan scan = ScanNumber(t.text);
        if (scan.form == NumberForm::kFloat && scan.length == t.text.size()) {
            Fail(t.where, "floating-point value in " + std::string(directive_) + " expression");
            return {};
        }
        if (scan.form != NumberForm::kInteger || scan.length != t.text.size()) {
            Fail(t.where, "invalid integer '" + std::string(t.text) + "' in " +
                              std::string(directive_) + " expression");
            return {};
        }
        // The value is exact modulo 2^64 even when it overflows, so its low
        // 32 bits are right.
        return {static_cast<uint32_t>(ParseInteger(t.text).value)};
    }

    Value Defined(const PpToken& t) {
        bool parenthesized = PeekIs("(");
        if (parenthesized) ++pos_;
        const PpToken* name = Peek();
        if (name == nullptr || name->kind != PpKind::kIdentifier) {
            Fail(name == nullptr ? t.where : name->where, "macro name expected after 'defined'");
            return {};
        }
        ++pos_;
        if (parenthesized) {
            if (!PeekIs(")")) {
                Fail(name->where, "missing ')' after 'defined(" + std::string(name->text) + "'");
                return {};
            }
            ++pos_;
        }
        return Bool(macros_.Find(name->text) != nullptr);
    }

    const std::vector<PpToken>& tokens_;
    std::string_view directive_;
    const MacroTable& macros_;
    Reporter* reporter_;
    size_t pos_ = 0;
    size_t depth_ = 0;
    bool failed_ = false;
};

}  // namespace

bool EvaluateCondition(const std::vector<PpToken>& tokens, SourceLocation where,
                       std::string_view directive, const MacroTable& macros, Reporter* reporter,
                       bool* value) {
    *value = false;
    if (tokens.empty()) {
        reporter->Error(where, std::string(directive) + " with no expression");
        return false;
    }
    return Evaluator(tokens, directive, macros, reporter).Evaluate(value);
}

}  // namespace hlsl
