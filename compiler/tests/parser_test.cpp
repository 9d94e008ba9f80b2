// The parser over tokens from the real preprocessor: tree shapes printed as
// S-expressions, syntax errors with their line and column, literal values,
// locations, and the limits that keep hostile input from exhausting the stack.
#include "syntax/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "preprocess/preprocessor.h"
#include "syntax/ast_clone.h"
#include "syntax/operator_text.h"

namespace hlsl {
namespace {

// ---- Printing trees ----

std::string Print(const Expr* expr);
std::string Print(const Stmt* stmt);

std::string Join(const std::vector<std::string>& parts, const char* separator = " ") {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty() && !part.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string Modifiers(uint32_t bits) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {kModConst, "const"},
        {kModRowMajor, "row_major"},
        {kModColumnMajor, "column_major"},
        {kModStatic, "static"},
        {kModUniform, "uniform"},
        {kModExtern, "extern"},
        {kModVolatile, "volatile"},
        {kModShared, "shared"},
        {kModGroupShared, "groupshared"},
        {kModIn, "in"},
        {kModOut, "out"},
        {kModNoInterpolation, "nointerpolation"},
        {kModLinear, "linear"},
        {kModCentroid, "centroid"},
        {kModNoPerspective, "noperspective"},
        {kModSample, "sample"},
        {kModPrecise, "precise"},
        {kModInline, "inline"},
        {kModUnorm, "unorm"},
        {kModSnorm, "snorm"},
        {kModExport, "export"},
    };
    std::string out;
    for (const auto& [bit, name] : kNames) {
        if (bits & bit) out += std::string(name) + " ";
    }
    return out;
}

std::string Fields(const StructDecl& decl);

std::string Print(const TypeSyntax& type) {
    std::string out = Modifiers(type.modifiers);
    if (type.inline_struct) return out + "struct " + Fields(*type.inline_struct);
    if (type.written_with_struct) out += "struct ";
    out += type.name;
    if (type.template_type) {
        out += "<" + Print(*type.template_type);
        for (const ExprPtr& size : type.template_sizes) out += "," + Print(size.get());
        out += ">";
    }
    return out;
}

std::string Print(const VarDecl& var) {
    std::string out = Print(var.type_syntax) + " " + var.name;
    for (const ExprPtr& size : var.array_sizes) out += "[" + (size ? Print(size.get()) : "") + "]";
    if (!var.semantic.empty()) out += ":" + var.semantic;
    for (const RegisterBinding& binding : var.registers) {
        out += ":register(" + (binding.profile.empty() ? "" : binding.profile + ",") +
               binding.register_class + std::to_string(binding.index);
        if (binding.offset) out += "[" + std::to_string(binding.offset) + "]";
        out += ")";
    }
    if (var.initializer) out += "=" + Print(var.initializer.get());
    return out;
}

std::string Fields(const StructDecl& decl) {
    std::vector<std::string> fields;
    for (const auto& field : decl.fields) fields.push_back(Print(*field));
    return decl.name + (decl.base_name.empty() ? "" : ":" + decl.base_name) + "{" +
           Join(fields, "; ") + "}";
}

std::string Print(const std::vector<ExprPtr>& exprs) {
    std::vector<std::string> parts;
    for (const ExprPtr& expr : exprs) parts.push_back(Print(expr.get()));
    return Join(parts);
}

const char* UnaryName(UnaryOp op) {
    switch (op) {
        case UnaryOp::kPlus: return "+";
        case UnaryOp::kMinus: return "-";
        case UnaryOp::kNot: return "!";
        case UnaryOp::kBitNot: return "~";
        case UnaryOp::kPreInc: return "++";
        case UnaryOp::kPreDec: return "--";
        case UnaryOp::kPostInc: return "post++";
        case UnaryOp::kPostDec: return "post--";
    }
    return "?";
}

std::string Print(const Expr* expr) {
    if (!expr) return "_";
    switch (expr->kind) {
        case ExprKind::kLiteral: return static_cast<const LiteralExpr*>(expr)->text;
        case ExprKind::kName: return static_cast<const NameExpr*>(expr)->name;
        case ExprKind::kUnary: {
            const auto* unary = static_cast<const UnaryExpr*>(expr);
            return std::string("(") + UnaryName(unary->op) + " " + Print(unary->operand.get()) +
                   ")";
        }
        case ExprKind::kBinary: {
            const auto* binary = static_cast<const BinaryExpr*>(expr);
            return std::string("(") + BinaryOperatorText(binary->op) + " " +
                   Print(binary->left.get()) + " " + Print(binary->right.get()) + ")";
        }
        case ExprKind::kConditional: {
            const auto* conditional = static_cast<const ConditionalExpr*>(expr);
            return "(? " + Print(conditional->condition.get()) + " " +
                   Print(conditional->if_true.get()) + " " + Print(conditional->if_false.get()) +
                   ")";
        }
        case ExprKind::kCall: {
            const auto* call = static_cast<const CallExpr*>(expr);
            std::string head = call->type_syntax ? "ctor " + Print(*call->type_syntax)
                               : call->object
                                   ? "method " + call->callee + " " + Print(call->object.get())
                               : !call->shader_profile.empty()
                                   ? "compile " + call->shader_profile + " " + call->callee
                                   : "call " + call->callee;
            return "(" + Join({head, Print(call->arguments)}) + ")";
        }
        case ExprKind::kCast: {
            const auto* cast = static_cast<const CastExpr*>(expr);
            std::string target = Print(*cast->target);
            for (const ExprPtr& size : cast->target_array_sizes)
                target += "[" + Print(size.get()) + "]";
            return "(cast " + target + " " + Print(cast->operand.get()) + ")";
        }
        case ExprKind::kMember: {
            const auto* member = static_cast<const MemberExpr*>(expr);
            return "(. " + Print(member->object.get()) + " " + member->member + ")";
        }
        case ExprKind::kIndex: {
            const auto* index = static_cast<const IndexExpr*>(expr);
            return "([] " + Print(index->object.get()) + " " + Print(index->index.get()) + ")";
        }
        case ExprKind::kInitList:
            return "{" + Print(static_cast<const InitListExpr*>(expr)->elements) + "}";
        case ExprKind::kSamplerState: {
            std::vector<std::string> states{"sampler_state"};
            for (const auto& state : static_cast<const SamplerStateExpr*>(expr)->states) {
                states.push_back(
                    state.name + "=" +
                    (state.value ? Print(state.value.get()) : "<" + state.texture_name + ">"));
            }
            return "(" + Join(states) + ")";
        }
    }
    return "?";
}

std::string Print(const std::vector<StmtPtr>& stmts) {
    std::vector<std::string> parts;
    for (const StmtPtr& stmt : stmts) parts.push_back(Print(stmt.get()));
    return Join(parts);
}

std::string Print(const std::vector<Attribute>& attributes) {
    std::string out;
    for (const Attribute& attribute : attributes) {
        out += "[" + attribute.name;
        if (!attribute.arguments.empty()) out += "(" + Print(attribute.arguments) + ")";
        out += "]";
    }
    return out;
}

std::string PrintDecl(const DeclStmt& decl) {
    std::vector<std::string> vars{"decl"};
    for (const auto& var : decl.vars) vars.push_back(Print(*var));
    return "(" + Join(vars, " | ") + ")";
}

std::string PrintTypedef(const TypedefDecl& decl) {
    std::string out = "(typedef " + Print(decl.type_syntax) + " " + decl.name;
    for (const ExprPtr& size : decl.array_sizes) out += "[" + Print(size.get()) + "]";
    return out + ")";
}

std::string PrintBody(const Stmt* stmt) {
    if (!stmt) return "_";
    if (stmt->kind == StmtKind::kExpr) return Print(static_cast<const ExprStmt*>(stmt)->expr.get());
    return Print(stmt);
}

std::string Print(const Stmt* stmt) {
    if (!stmt) return "_";
    std::string out = Print(stmt->attributes);
    switch (stmt->kind) {
        case StmtKind::kBlock:
            return out + "{" + Print(static_cast<const BlockStmt*>(stmt)->statements) + "}";
        case StmtKind::kExpr:
            return out + Print(static_cast<const ExprStmt*>(stmt)->expr.get()) + ";";
        case StmtKind::kDecl: return out + PrintDecl(*static_cast<const DeclStmt*>(stmt));
        case StmtKind::kIf: {
            const auto* s = static_cast<const IfStmt*>(stmt);
            return out + "(if " +
                   Join({Print(s->condition.get()), Print(s->then_branch.get()),
                         s->else_branch ? Print(s->else_branch.get()) : ""}) +
                   ")";
        }
        case StmtKind::kFor: {
            const auto* s = static_cast<const ForStmt*>(stmt);
            return out + "(for " + PrintBody(s->init.get()) + " " + Print(s->condition.get()) +
                   " " + Print(s->step.get()) + " " + Print(s->body.get()) + ")";
        }
        case StmtKind::kWhile: {
            const auto* s = static_cast<const WhileStmt*>(stmt);
            return out + "(while " + Print(s->condition.get()) + " " + Print(s->body.get()) + ")";
        }
        case StmtKind::kDoWhile: {
            const auto* s = static_cast<const DoWhileStmt*>(stmt);
            return out + "(do " + Print(s->body.get()) + " " + Print(s->condition.get()) + ")";
        }
        case StmtKind::kSwitch: {
            const auto* s = static_cast<const SwitchStmt*>(stmt);
            std::vector<std::string> parts{"switch", Print(s->selector.get())};
            for (const SwitchStmt::Case& label : s->cases) {
                parts.push_back("(" +
                                Join({label.value ? "case " + Print(label.value.get()) : "default",
                                      Print(label.statements)}) +
                                ")");
            }
            return out + "(" + Join(parts) + ")";
        }
        case StmtKind::kBreak: return out + "break";
        case StmtKind::kContinue: return out + "continue";
        case StmtKind::kDiscard: return out + "discard";
        case StmtKind::kReturn: {
            const auto* s = static_cast<const ReturnStmt*>(stmt);
            return out + (s->value ? "(return " + Print(s->value.get()) + ")" : "return");
        }
        case StmtKind::kEmpty: return out + ";";
        case StmtKind::kTypedef:
            return out + PrintTypedef(*static_cast<const TypedefStmt*>(stmt)->decl);
        case StmtKind::kStruct:
            return out + "(struct " + Fields(*static_cast<const StructStmt*>(stmt)->decl) + ")";
    }
    return "?";
}

std::string Print(const TopLevel& item) {
    switch (item.kind) {
        case TopLevel::Kind::kVariables: return PrintDecl(*item.variables);
        case TopLevel::Kind::kStruct: return "(struct " + Fields(*item.structure) + ")";
        case TopLevel::Kind::kTypedef: return PrintTypedef(*item.type_alias);
        case TopLevel::Kind::kPackMatrix:
            return std::string("(pack_matrix ") +
                   (item.pack_row_major ? "row_major" : "column_major") + ")";
        case TopLevel::Kind::kTechnique:
            return "(technique " + std::to_string(item.passes.size()) + " passes)";
        case TopLevel::Kind::kFunction: {
            const FunctionDecl& f = *item.function;
            std::vector<std::string> parameters;
            for (const auto& parameter : f.parameters) parameters.push_back(Print(*parameter));
            return Print(f.attributes) + "(function " + Print(f.return_type) + " " + f.name + "(" +
                   Join(parameters, ", ") + ")" +
                   (f.return_semantic.empty() ? "" : ":" + f.return_semantic) + " " +
                   (f.body ? Print(f.body.get()) : ";") + ")";
        }
    }
    return "?";
}

std::string Print(const TranslationUnit& unit) {
    std::vector<std::string> items;
    for (const TopLevel& item : unit.items) items.push_back(Print(item));
    return Join(items);
}

// ---- Parsing text ----

struct Parsed {
    TranslationUnit unit;
    std::string messages;
    std::vector<std::string> files;
};

// The tokens with the storage their texts view.
PreprocessOutput Tokenize(const std::string& text) {
    Diagnostics diagnostics;
    const FileReader no_includes = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no includes here";
        return false;
    };
    PreprocessOutput preprocessed = Preprocess("main.fx", text, no_includes, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError()) << diagnostics.Format({"main.fx"});
    return preprocessed;
}

Parsed ParseText(const std::string& text) {
    const PreprocessOutput preprocessed = Tokenize(text);
    Diagnostics diagnostics;
    Parsed parsed;
    parsed.unit = Parse(preprocessed.tokens, &diagnostics);
    parsed.messages = diagnostics.Format({"main.fx"});
    return parsed;
}

// The printed unit of a source that must parse.
std::string Shape(const std::string& text) {
    const Parsed parsed = ParseText(text);
    EXPECT_EQ(parsed.messages, "") << text;
    return Print(parsed.unit);
}

// The statements of the body of the last function.
const std::vector<StmtPtr>& BodyOf(const TranslationUnit& unit) {
    static const std::vector<StmtPtr> kNone;
    for (auto item = unit.items.rbegin(); item != unit.items.rend(); ++item) {
        if (item->kind == TopLevel::Kind::kFunction && item->function->body) {
            return static_cast<const BlockStmt*>(item->function->body.get())->statements;
        }
    }
    return kNone;
}

// ---- Expressions ----

struct ShapeCase {
    const char* globals;
    const char* code;
    const char* expected;
};

class ExpressionShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// `code` is the last statement of a function body; its expression is printed.
TEST_P(ExpressionShapeTest, PrintsAsExpected) {
    const ShapeCase& c = GetParam();
    const Parsed parsed =
        ParseText(std::string(c.globals) + "\nvoid test_function() {\n" + c.code + ";\n}\n");
    ASSERT_EQ(parsed.messages, "") << c.code;
    const std::vector<StmtPtr>& body = BodyOf(parsed.unit);
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(body.back()->kind, StmtKind::kExpr) << Print(body.back().get());
    EXPECT_EQ(Print(static_cast<const ExprStmt*>(body.back().get())->expr.get()), c.expected)
        << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionShapeTest,
    ::testing::Values(
        ShapeCase{"", "a + b * c", "(+ a (* b c))"}, ShapeCase{"", "a * b + c", "(+ (* a b) c)"},
        ShapeCase{"", "a - b - c", "(- (- a b) c)"},
        ShapeCase{"", "a / b % c * d", "(* (% (/ a b) c) d)"},
        ShapeCase{"", "a = b = c", "(= a (= b c))"},
        ShapeCase{"", "a += b -= c *= d", "(+= a (-= b (*= c d)))"},
        ShapeCase{"", "a <<= b >>= c &= d |= e ^= f %= g /= h",
                  "(<<= a (>>= b (&= c (|= d (^= e (%= f (/= g h)))))))"},
        ShapeCase{"", "a || b && c | d ^ e & f == g < h << i + j * k",
                  "(|| a (&& b (| c (^ d (& e (== f (< g (<< h (+ i (* j k))))))))))"},
        ShapeCase{"", "a * b + c << d < e == f & g ^ h | i && j || k",
                  "(|| (&& (| (^ (& (== (< (<< (+ (* a b) c) d) e) f) g) h) i) j) k)"},
        ShapeCase{"", "a == b != c", "(!= (== a b) c)"},
        ShapeCase{"", "a < b > c <= d >= e", "(>= (<= (> (< a b) c) d) e)"},
        ShapeCase{"", "a >> 1 << 2", "(<< (>> a 1) 2)"},
        ShapeCase{"", "a ? b : c ? d : e", "(? a b (? c d e))"},
        ShapeCase{"", "a ? b, c : d", "(? a (, b c) d)"},
        ShapeCase{"", "x = a ? b : c", "(= x (? a b c))"},
        ShapeCase{"", "a || b ? c : d", "(? (|| a b) c d)"},
        ShapeCase{"", "a, b = c, d", "(, (, a (= b c)) d)"}, ShapeCase{"", "-a * b", "(* (- a) b)"},
        ShapeCase{"", "!a.x", "(! (. a x))"}, ShapeCase{"", "-a++", "(- (post++ a))"},
        ShapeCase{"", "++a[0]", "(++ ([] a 0))"},
        ShapeCase{"", "x++ + ++y", "(+ (post++ x) (++ y))"}, ShapeCase{"", "- -x", "(- (- x))"},
        ShapeCase{"", "~a & +b", "(& (~ a) (+ b))"}, ShapeCase{"", "a--", "(post-- a)"},
        ShapeCase{"", "--a", "(-- a)"}, ShapeCase{"", "(a + b) * c", "(* (+ a b) c)"},
        ShapeCase{"", "a.b.c[1][2].d", "(. ([] ([] (. (. a b) c) 1) 2) d)"},
        ShapeCase{"", "f(a, (b, c), g())", "(call f a (, b c) (call g))"}));

// The parser reads compiled shaders wherever an expression may stand; sema
// decides where one may be used.
INSTANTIATE_TEST_SUITE_P(
    CompiledShaders, ExpressionShapeTest,
    ::testing::Values(ShapeCase{"", "x = compile ps_3_0 f(a, 1)", "(= x (compile ps_3_0 f a 1))"},
                      ShapeCase{"", "x = CompileShader(vs_2_0, g())", "(= x (compile vs_2_0 g))"},
                      ShapeCase{"", "h(compile ps_2_0 g(), 2)", "(call h (compile ps_2_0 g) 2)"},
                      ShapeCase{"", "compileshader(ps_2_0, g())",
                                "(call compileshader ps_2_0 (call g))"},
                      ShapeCase{"", "CompileShader + 1", "(+ CompileShader 1)"},
                      ShapeCase{"typedef float2 CompileShader;", "CompileShader(1, 2)",
                                "(ctor CompileShader 1 2)"}));

INSTANTIATE_TEST_SUITE_P(
    CastsAndConstructors, ExpressionShapeTest,
    ::testing::Values(
        ShapeCase{"", "(float3)x.y", "(cast float3 (. x y))"},
        ShapeCase{"", "(float)(x) + 1", "(+ (cast float x) 1)"},
        ShapeCase{"", "(float2x2)m * 2", "(* (cast float2x2 m) 2)"},
        ShapeCase{"", "(const float)x", "(cast const float x)"},
        ShapeCase{"", "(int)-x", "(cast int (- x))"},
        ShapeCase{"", "(float)(int)x", "(cast float (cast int x))"},
        ShapeCase{"", "(x) + 1", "(+ x 1)"},
        ShapeCase{"", "(float4(1, 2, 3, 4)).xy", "(. (ctor float4 1 2 3 4) xy)"},
        ShapeCase{"struct S { float a; };", "(S)0", "(cast S 0)"},
        ShapeCase{"struct S { float a; };", "(struct S)0", "(cast struct S 0)"},
        ShapeCase{"", "(float[4])m + (int[2][3])a", "(+ (cast float[4] m) (cast int[2][3] a))"},
        ShapeCase{"struct s { float a; };", "float s = 1; (s) + 1", "(+ s 1)"},
        ShapeCase{"", "float4 float = 1; (float) + 1", "(+ float 1)"},
        ShapeCase{"typedef float4 colour;", "colour(1, 0, 0, 1)", "(ctor colour 1 0 0 1)"},
        ShapeCase{"typedef float4 colour;", "(colour)1", "(cast colour 1)"},
        ShapeCase{"", "(vector<float, 2>)x", "(cast vector<float,2> x)"},
        ShapeCase{"", "float3(1, 2, 3)", "(ctor float3 1 2 3)"},
        ShapeCase{"", "float(x)", "(ctor float x)"},
        ShapeCase{"", "float2x2(1, 2, 3, 4)[1]", "([] (ctor float2x2 1 2 3 4) 1)"},
        ShapeCase{"", "vector<float, 3>(1, 2, 3)", "(ctor vector<float,3> 1 2 3)"},
        ShapeCase{"", "matrix<int, 2, 1 + 1>(m)", "(ctor matrix<int,2,(+ 1 1)> m)"},
        ShapeCase{"", "Vector(1, 2, 3, 4)", "(ctor vector 1 2 3 4)"},
        ShapeCase{"", "tex.Sample(s, uv).rgb", "(. (method Sample tex s uv) rgb)"},
        ShapeCase{"", "1.0.xxx + 2.x", "(+ (. 1.0 xxx) (. 2 x))"},
        ShapeCase{"", "x = sample + linear", "(= x (+ sample linear))"},
        ShapeCase{"", "float4 float = 1; float = float + 1", "(= float (+ float 1))"},
        ShapeCase{"", "true && false", "(&& true false)"},
        ShapeCase{"", "s = \"text\"", "(= s \"text\")"}));

// ---- Statements ----

class StatementShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// `code` is a function body; all its statements are printed.
TEST_P(StatementShapeTest, PrintsAsExpected) {
    const ShapeCase& c = GetParam();
    const Parsed parsed =
        ParseText(std::string(c.globals) + "\nvoid test_function() {\n" + c.code + "\n}\n");
    ASSERT_EQ(parsed.messages, "") << c.code;
    EXPECT_EQ(Print(BodyOf(parsed.unit)), c.expected) << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementShapeTest,
    ::testing::Values(
        ShapeCase{"", "if (a) b = 1; else if (c) b = 2; else b = 3;",
                  "(if a (= b 1); (if c (= b 2); (= b 3);))"},
        ShapeCase{"", "if (a) if (b) x; else y;", "(if a (if b x; y;))"},
        ShapeCase{"", "for (int i = 0, j = 1; i < 4; i++, j++) x += i;",
                  "(for (decl | int i=0 | int j=1) (< i 4) (, (post++ i) (post++ j)) (+= x i);)"},
        ShapeCase{"", "for (;;) {}", "(for _ _ _ {})"},
        ShapeCase{"", "for (i = 0, j = 0; i < 3; ++i);",
                  "(for (, (= i 0) (= j 0)) (< i 3) (++ i) ;)"},
        ShapeCase{"", "for (float2 v = 0; ; ) break;", "(for (decl | float2 v=0) _ _ break)"},
        ShapeCase{"", "while (x) { break; continue; }", "(while x {break continue})"},
        ShapeCase{"", "do x--; while (x > 0);", "(do (post-- x); (> x 0))"},
        ShapeCase{"", "switch (i) { case 0: case 1: x = 1; break; default: { discard; } }",
                  "(switch i (case 0) (case 1 (= x 1); break) (default {discard}))"},
        ShapeCase{"", "[unroll(4)] for (;;) {} [branch] [flatten] if (x) return;",
                  "[unroll(4)](for _ _ _ {}) [branch][flatten](if x return)"},
        ShapeCase{"",
                  "[loop] while (true) {} [fastopt] do {} while (false); [forcecase] switch (x) {}",
                  "[loop](while true {}) [fastopt](do {} false) [forcecase](switch x)"},
        ShapeCase{"", "return; return x, y;", "return (return (, x y))"},
        ShapeCase{"", ";;", "; ;"},
        ShapeCase{"", "{ float a; { a = 1; } }", "{(decl | float a) {(= a 1);}}"},
        ShapeCase{"", "float a[2] = {1, 2}, b[][2] = {{1, 2}, {3, 4},};",
                  "(decl | float a[2]={1 2} | float b[][2]={{1 2} {3 4}})"},
        ShapeCase{"", "static const float k = 2; row_major float2x2 m;",
                  "(decl | const static float k=2) (decl | row_major float2x2 m)"},
        ShapeCase{"", "typedef float2 pair, duo[2]; pair p;",
                  "(typedef float2 pair) (typedef float2 duo[2]) (decl | pair p)"},
        ShapeCase{"", "if (a) typedef float t, u;", "(if a {(typedef float t) (typedef float u)})"},
        ShapeCase{"", "struct L { float a; }; L l;", "(struct L{float a}) (decl | L l)"},
        ShapeCase{"", "struct { float a; } anon;", "(decl | struct {float a} anon)"},
        ShapeCase{"", "struct N { float a; } n1, n2;",
                  "(decl | struct N{float a} n1 | struct N{float a} n2)"},
        ShapeCase{"", "float3(1, 2, 3); vector<float, 2>(1, 2).x;",
                  "(ctor float3 1 2 3); (. (ctor vector<float,2> 1 2) x);"},
        ShapeCase{"", "float4 float = float4(1, 2, 3, 4); float.x = 1;",
                  "(decl | float4 float=(ctor float4 1 2 3 4)) (= (. float x) 1);"},
        ShapeCase{"", "typedef float2 float; float v = {1, 2};",
                  "(typedef float2 float) (decl | float v={1 2})"},
        ShapeCase{"", "float sample = 1; sample += 1; linear float x;",
                  "(decl | float sample=1) (+= sample 1); (decl | linear float x)"},
        ShapeCase{"", "{ typedef float T; } T(1);", "{(typedef float T)} (call T 1);"}));

// ---- Top level ----

struct TopLevelCase {
    const char* source;
    const char* expected;
};

class TopLevelShapeTest : public ::testing::TestWithParam<TopLevelCase> {};

TEST_P(TopLevelShapeTest, PrintsAsExpected) {
    EXPECT_EQ(Shape(GetParam().source), GetParam().expected) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{"float4 a, b[2][3] : register(c4), c : TEXCOORD0 = 1;",
                     "(decl | float4 a | float4 b[2][3]:register(c4) | float4 c:TEXCOORD0=1)"},
        TopLevelCase{"float a[] = {1, 2};", "(decl | float a[]={1 2})"},
        TopLevelCase{"sampler2D s : register(ps_3_0, s1); float4 k : register(C4[2]);",
                     "(decl | sampler2D s:register(ps_3_0,s1)) (decl | float4 k:register(c4[2]))"},
        TopLevelCase{
            "float4 k : packoffset(c0.y); float4 m : COLOR : register(vs, c1) : register(c2);",
            "(decl | float4 k) (decl | float4 m:COLOR:register(vs,c1):register(c2))"},
        TopLevelCase{"float a : register(c); float b : register(c1manymanyletters); sampler t : "
                     "register(t);",
                     "(decl | float a:register(c0)) (decl | float b:register(c1)) "
                     "(decl | sampler t:register(t0))"},
        TopLevelCase{"float a : register(c[1 + 1 * 2 * 0]); float b : register(c0[0.6 + 0.6]);"
                     " float c : register(c0[true + false * true]); float d : register(c2[-1]);"
                     " float e : register(c3[7 / 2 * 2]);",
                     "(decl | float a:register(c0[1])) (decl | float b:register(c0[1])) "
                     "(decl | float c:register(c0[1])) (decl | float d:register(c1)) "
                     "(decl | float e:register(c3[6]))"},
        TopLevelCase{
            "float t < string UIName = \"Time\"; float UIMin = 0.0; float2 r = {1, 2}; > = 1;",
            "(decl | float t=1)"},
        TopLevelCase{"texture tex < string ResourceName = \"a.png\"; >; float e <> ;",
                     "(decl | texture tex) (decl | float e)"},
        TopLevelCase{
            "sampler s = sampler_state { Texture = <tex>; MinFilter = LINEAR; AddressU = Wrap; };",
            "(decl | sampler s=(sampler_state Texture=<tex> MinFilter=LINEAR AddressU=Wrap))"},
        TopLevelCase{"sampler sam { FOO = sampler_state {}; }; SamplerState st { Filter = NULL; };",
                     "(decl | sampler sam=(sampler_state FOO=(sampler_state))) "
                     "(decl | SamplerState st=(sampler_state Filter=NULL))"},
        TopLevelCase{
            "sampler s2[2] = { sampler_state { Texture = (t); }, sampler_state { A[0] = 1; } };",
            "(decl | sampler s2[2]={(sampler_state Texture=t) (sampler_state A=1)})"},
        TopLevelCase{"float2 p = {5, CompileShader(ps_2_0, fun())};",
                     "(decl | float2 p={5 (compile ps_2_0 fun)})"},
        TopLevelCase{"PixelShader ps = NULL; Texture2D<float4> t; Texture2DMS<float4, 8> ms;",
                     "(decl | PixelShader ps=NULL) (decl | Texture2D<float4> t) "
                     "(decl | Texture2DMS<float4,8> ms)"},
        TopLevelCase{
            "Buffer<vector<float, 4> > b; RWTexture2D<uint> u : register(u1);",
            "(decl | Buffer<vector<float,4>> b) (decl | RWTexture2D<uint> u:register(u1))"},
        TopLevelCase{"matrix<float, 2, 3> m; vector v; Vector v2; maTrix m3; TEXTURE t; DWORD d;",
                     "(decl | matrix<float,2,3> m) (decl | vector v) (decl | vector v2) "
                     "(decl | matrix m3) (decl | texture t) (decl | DWORD d)"},
        TopLevelCase{"typedef float4 texturE; texturE var; teXture t;",
                     "(typedef float4 texturE) (decl | texturE var) (decl | texture t)"},
        TopLevelCase{"typedef float2 mAtrix; mAtrix a; maTrix b;",
                     "(typedef float2 mAtrix) (decl | mAtrix a) (decl | matrix b)"},
        TopLevelCase{"static const int N = 2; uniform extern volatile float u; shared float s;",
                     "(decl | const static int N=2) (decl | uniform extern volatile float u) "
                     "(decl | shared float s)"},
        TopLevelCase{";; float a;;", "(decl | float a)"}));

INSTANTIATE_TEST_SUITE_P(
    Functions, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{
            "float4 f(in float a, out float b : COLOR1, inout float c, uniform float d = 2,"
            " float2 e[2]) : COLOR { return 0; }",
            "(function float4 f(in float a, out float b:COLOR1, in out float c, "
            "uniform float d=2, float2 e[2]):COLOR {(return 0)})"},
        TopLevelCase{"[maxvertexcount(3)] [numthreads(1, \"one\", -float2(1, 2))] void g();",
                     "[maxvertexcount(3)][numthreads(1 \"one\" (- (ctor float2 1 2)))](function "
                     "void g() ;)"},
        TopLevelCase{"float4 f(void); float4 f(void) { return 1; }",
                     "(function float4 f() ;) (function float4 f() {(return 1)})"},
        TopLevelCase{
            "float4 fun() { return 0; }; static inline float h() { return 1; }",
            "(function float4 fun() {(return 0)}) (function static inline float h() {(return 1)})"},
        TopLevelCase{"[one][two] float4 main() : sv_target { return 0; }",
                     "[one][two](function float4 main():sv_target {(return 0)})"},
        TopLevelCase{"export float4 main() : sv_target { return 1; }",
                     "(function export float4 main():sv_target {(return 1)})"},
        TopLevelCase{
            "void main(float4 p : SV_Position, float f : VFACE, out float4 o : SV_Target)"
            " { o = p * f; }",
            "(function void main(float4 p:SV_Position, float f:VFACE, out float4 o:SV_Target)"
            " {(= o (* p f));})"}));

INSTANTIATE_TEST_SUITE_P(
    StructsAndTypedefs, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{"struct S { float4 p : POSITION; nointerpolation float2 uv : TEXCOORD0; "
                     "float a, b[2]; };",
                     "(struct S{float4 p:POSITION; nointerpolation float2 uv:TEXCOORD0; float a; "
                     "float b[2]})"},
        TopLevelCase{"struct A { float a; }; struct B : A { float b; }; B data;",
                     "(struct A{float a}) (struct B:A{float b}) (decl | B data)"},
        TopLevelCase{"struct { float a; } x, y;",
                     "(decl | struct {float a} x | struct {float a} y)"},
        TopLevelCase{"struct P { float a; struct { int i; } inner; } p = {1, 2}; P q;",
                     "(decl | struct P{float a; struct {int i} inner} p={1 2}) (decl | P q)"},
        TopLevelCase{"struct apple { float4x4 m; }; struct apple a; struct DWORD d;",
                     "(struct apple{float4x4 m}) (decl | struct apple a) (decl | struct DWORD d)"},
        TopLevelCase{"typedef float4 colour; typedef float3 arr[2], one; colour c; arr r; one o;",
                     "(typedef float4 colour) (typedef float3 arr[2]) (typedef float3 one) "
                     "(decl | colour c) (decl | arr r) (decl | one o)"},
        TopLevelCase{
            "typedef struct { float a; } T; T t; typedef row_major float2x2 mat_t;",
            "(typedef struct {float a} T) (decl | T t) (typedef row_major float2x2 mat_t)"},
        TopLevelCase{
            "struct s { float4 f; }; float4 main() : sv_target { float4 s = 1; return s; }",
            "(struct s{float4 f}) (function float4 main():sv_target {(decl | float4 s=1) "
            "(return s)})"}));

INSTANTIATE_TEST_SUITE_P(
    BuffersAndEffects, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{"cbuffer B : register(b0) { float a; float4 b = {1, 2, 3, 4}; "
                     "struct Q { float q; } qq; }; float c;",
                     "(decl | float a) (decl | float4 b={1 2 3 4}) (decl | struct Q{float q} qq) "
                     "(decl | float c)"},
        TopLevelCase{"tbuffer T { float a; typedef float f1; f1 b; } float c;",
                     "(decl | float a) (typedef float f1) (decl | f1 b) (decl | float c)"},
        // 'single' before a buffer is read past; anywhere else it is a name.
        TopLevelCase{"single cbuffer B { float4 single; } float s = single;",
                     "(decl | float4 single) (decl | float s=single)"},
        TopLevelCase{"typedef float4 single; single v;",
                     "(typedef float4 single) (decl | single v)"},
        TopLevelCase{
            "technique T < string s = \"x\"; > { pass P { VertexShader = compile vs_3_0 vs(); "
            "PixelShader = compile ps_3_0 main(); ZEnable = false; } } float after;",
            "(technique 1 passes) (decl | float after)"},
        TopLevelCase{
            "Technique11 T { Pass P { SetBlendState(NoBlend, float4(0, 0, 0, 0), 0xFFFFFFFF); } }"
            " technique10 { pass {} } technique9 U {} float z;",
            "(technique 1 passes) (technique 1 passes) (technique 0 passes) (decl | float z)"}));

INSTANTIATE_TEST_SUITE_P(
    CompiledShaders, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{"PixelShader s = compile ps_2_0 fun();",
                     "(decl | PixelShader s=(compile ps_2_0 fun))"},
        TopLevelCase{"VertexShader v = compile vs_2_0 vmain(1, float2(0, 1), true);",
                     "(decl | VertexShader v=(compile vs_2_0 vmain 1 (ctor float2 0 1) true))"},
        TopLevelCase{"pixelshader a[2] = {compile ps_3_0 f(), CompileShader( ps_2_0 , g(x) )};",
                     "(decl | PixelShader a[2]={(compile ps_3_0 f) (compile ps_2_0 g x)})"},
        TopLevelCase{"PixelShader s = (compile ps_2_0 fun());",
                     "(decl | PixelShader s=(compile ps_2_0 fun))"},
        TopLevelCase{"float a[CompileShader(ps_2_0, main())];",
                     "(decl | float a[(compile ps_2_0 main)])"},
        TopLevelCase{"float CompileShader; float b = CompileShader;",
                     "(decl | float CompileShader) (decl | float b=CompileShader)"},
        TopLevelCase{"technique T { pass P { PixelShader = compile ps_2_0 fun(); } } float c;",
                     "(technique 1 passes) (decl | float c)"},
        // Assembly, nested braces and all, is read past; the host never runs it.
        TopLevelCase{"PIXELSHADER p = asm { ps_2_0 def c0, 1, 0, 0, 1 { } mov oC0, c0 }; float c;",
                     "(decl | PixelShader p) (decl | float c)"}));

INSTANTIATE_TEST_SUITE_P(
    Pragmas, TopLevelShapeTest,
    ::testing::Values(
        TopLevelCase{"#pragma pack_matrix(row_major)\nfloat4x4 m;\nvoid f() {\n"
                     "#pragma pack_matrix(column_major)\n}\n#pragma pack_matrix(column_major)\n"
                     "float4x4 n;\n",
                     "(pack_matrix row_major) (decl | float4x4 m) (function void f() {}) "
                     "(pack_matrix column_major) (decl | float4x4 n)"},
        TopLevelCase{"cbuffer B {\nfloat a;\n#pragma pack_matrix(row_major)\nfloat4x4 m;\n}\n",
                     "(decl | float a) (pack_matrix row_major) (decl | float4x4 m)"},
        TopLevelCase{
            "void f() {\n#pragma pack_matrix(row_major)\n}\n#pragma pack_matrix(column_major)\n",
            "(function void f() {}) (pack_matrix column_major)"}));

// ---- Syntax errors ----

struct ErrorCase {
    const char* source;
    const char* expected;  // the whole message text
};

class SyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorTest, ReportsOneMessageAtTheToken) {
    const Parsed parsed = ParseText(GetParam().source);
    EXPECT_EQ(parsed.messages, GetParam().expected) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    HostMessages, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"float4 main() : COLOR\n{\n    return 1 +;\n}\n",
                  "main.fx(3,15): error: syntax error: expression expected\n"},
        ErrorCase{"float4 main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25 1); }\n",
                  "main.fx(1,69): error: syntax error: ) expected\n"},
        ErrorCase{"float4 main() : COLOR\n{\n    return 1;\n}\n}\n",
                  "main.fx(5,1): error: syntax error\n"}));

INSTANTIATE_TEST_SUITE_P(
    Expected, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"float a b;", "main.fx(1,9): error: syntax error: ; expected\n"},
        ErrorCase{"float a[2;", "main.fx(1,10): error: syntax error: ] expected\n"},
        ErrorCase{"float a = {1, 2 3};", "main.fx(1,17): error: syntax error: } expected\n"},
        ErrorCase{"float a = {};", "main.fx(1,12): error: syntax error: expression expected\n"},
        ErrorCase{"float a = {1,,};", "main.fx(1,14): error: syntax error: expression expected\n"},
        ErrorCase{"void f() { if x) ; }", "main.fx(1,15): error: syntax error: ( expected\n"},
        ErrorCase{"void f() { while (x ; }", "main.fx(1,21): error: syntax error: ) expected\n"},
        ErrorCase{"void f() { do x++; (x); }",
                  "main.fx(1,20): error: syntax error: while expected\n"},
        ErrorCase{"void f() { switch (x) { x = 1; } }",
                  "main.fx(1,25): error: syntax error: case expected\n"},
        ErrorCase{"void f() { a ? b; }", "main.fx(1,17): error: syntax error: : expected\n"},
        ErrorCase{"void f() { x = a[1; }", "main.fx(1,19): error: syntax error: ] expected\n"},
        ErrorCase{"void f() { x = {1, 2}; }",
                  "main.fx(1,16): error: syntax error: expression expected\n"},
        ErrorCase{"void f() { float4 x = (float4)); }",
                  "main.fx(1,31): error: syntax error: expression expected\n"},
        ErrorCase{"void f() { return float; }", "main.fx(1,24): error: syntax error: ( expected\n"},
        ErrorCase{"void f() { x = a. ; }",
                  "main.fx(1,19): error: syntax error: identifier expected\n"},
        ErrorCase{"void f() { float if = 1; }",
                  "main.fx(1,18): error: syntax error: 'if' is a reserved word\n"},
        ErrorCase{"float4 main() : COLOR return 1;",
                  "main.fx(1,23): error: syntax error: { expected\n"},
        ErrorCase{"float4 f(float a float b) { return a; }",
                  "main.fx(1,18): error: syntax error: ) expected\n"},
        ErrorCase{"vector<float> v;", "main.fx(1,13): error: syntax error: , expected\n"},
        ErrorCase{"matrix<float, 4> m;", "main.fx(1,16): error: syntax error: , expected\n"},
        ErrorCase{"vector<float, 4 v;", "main.fx(1,17): error: syntax error: > expected\n"},
        ErrorCase{"Matrix<float, 2, 2> m;",
                  "main.fx(1,7): error: syntax error: identifier expected\n"},
        ErrorCase{"struct c : a, b { float4 cc; };",
                  "main.fx(1,13): error: syntax error: { expected\n"},
        ErrorCase{"struct a : vector<float, 4> { float4 aa; };",
                  "main.fx(1,18): error: syntax error: { expected\n"},
        ErrorCase{"struct S { float a = 1; };", "main.fx(1,20): error: syntax error: ; expected\n"},
        ErrorCase{"cbuffer B { float4 f() { return 0; } }",
                  "main.fx(1,21): error: syntax error: ; expected\n"},
        ErrorCase{"typedef float4 single; single cbuffer B { float4 v; };",
                  "main.fx(1,31): error: syntax error: 'cbuffer' is a reserved word\n"},
        ErrorCase{"sampler sam {} = sampler_state {};",
                  "main.fx(1,16): error: syntax error: ; expected\n"},
        ErrorCase{"sampler s = sampler_state { Texture <t>; };",
                  "main.fx(1,37): error: syntax error: = expected\n"},
        ErrorCase{"float4 c : register(c4[1 2]);",
                  "main.fx(1,26): error: syntax error: ] expected\n"},
        ErrorCase{"[one, two] float4 main() : sv_target { return 0; }",
                  "main.fx(1,5): error: syntax error: ] expected\n"},
        ErrorCase{"[numthreads()] void f() {}",
                  "main.fx(1,13): error: syntax error: expression expected\n"},
        ErrorCase{"[numthreads(1,)] void f() {}",
                  "main.fx(1,15): error: syntax error: expression expected\n"}));

INSTANTIATE_TEST_SUITE_P(
    CompiledShaders, SyntaxErrorTest,
    ::testing::Values(ErrorCase{"PixelShader s = compile 3 fun();",
                                "main.fx(1,25): error: syntax error: shader profile expected\n"},
                      ErrorCase{"PixelShader s = compile ps_2_0;",
                                "main.fx(1,31): error: syntax error: identifier expected\n"},
                      ErrorCase{"PixelShader s = compile ps_2_0 fun;",
                                "main.fx(1,35): error: syntax error: ( expected\n"},
                      ErrorCase{"PixelShader s = compile ps_2_0 fun(1;",
                                "main.fx(1,37): error: syntax error: ) expected\n"},
                      ErrorCase{"PixelShader s = CompileShader(ps_2_0 fun());",
                                "main.fx(1,38): error: syntax error: , expected\n"},
                      ErrorCase{"PixelShader s = CompileShader(ps_2_0, fun();",
                                "main.fx(1,44): error: syntax error: ) expected\n"},
                      ErrorCase{"PixelShader s = CompileShader(\"ps_2_0\", fun());",
                                "main.fx(1,31): error: syntax error: shader profile expected\n"},
                      ErrorCase{
                          "void f() { compile ps_2_0 fun(); }",
                          "main.fx(1,12): error: syntax error: unexpected token 'compile'\n"}));

INSTANTIATE_TEST_SUITE_P(
    UnexpectedTokens, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"void f() { else; }",
                  "main.fx(1,12): error: syntax error: unexpected token 'else'\n"},
        ErrorCase{"void f() { case 1: ; }",
                  "main.fx(1,12): error: syntax error: unexpected token 'case'\n"},
        ErrorCase{"void f() { ) }", "main.fx(1,12): error: syntax error: unexpected token ')'\n"},
        ErrorCase{"void f() { sampler_state { foo = BAR; }; }",
                  "main.fx(1,12): error: syntax error: unexpected token 'sampler_state'\n"},
        ErrorCase{"sampler_state {} = sam;", "main.fx(1,1): error: syntax error\n"},
        ErrorCase{"+ 1;", "main.fx(1,1): error: syntax error\n"},
        ErrorCase{"void f(struct { float a; } s) {}",
                  "main.fx(1,15): error: syntax error: unexpected token '{'\n"}));

INSTANTIATE_TEST_SUITE_P(
    Names, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"void f() { flaot3 x = 1; }", "main.fx(1,12): error: unknown type 'flaot3'\n"},
        ErrorCase{"flaot3 x;", "main.fx(1,1): error: unknown type 'flaot3'\n"},
        ErrorCase{"static flaot3 x;", "main.fx(1,8): error: unknown type 'flaot3'\n"},
        ErrorCase{"struct S { flaot a; };", "main.fx(1,12): error: unknown type 'flaot'\n"},
        ErrorCase{"typedef float2 float;", "main.fx(1,16): error: redefinition of 'float'\n"},
        ErrorCase{"typedef float2 dword;", "main.fx(1,16): error: redefinition of 'dword'\n"},
        ErrorCase{"float4 float;", "main.fx(1,8): error: redefinition of 'float'\n"},
        ErrorCase{"float4 double() { return 0; }",
                  "main.fx(1,8): error: redefinition of 'double'\n"},
        ErrorCase{"struct sampler2D { float a; };",
                  "main.fx(1,8): error: redefinition of 'sampler2D'\n"},
        ErrorCase{"void f() { typedef float2 matrix; }",
                  "main.fx(1,27): error: redefinition of 'matrix'\n"},
        ErrorCase{"void f() { float2 vector = 1; }",
                  "main.fx(1,19): error: redefinition of 'vector'\n"},
        ErrorCase{"void f(float4 matrix) {}", "main.fx(1,15): error: redefinition of 'matrix'\n"}));

INSTANTIATE_TEST_SUITE_P(
    Others, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"void f() { sampler2D s = sampler_state { texture = NULL; }; }",
                  "main.fx(1,26): error: sampler_state is not allowed inside a function\n"},
        ErrorCase{"[one] float4 f;",
                  "main.fx(1,2): error: attribute 'one' cannot apply to a variable\n"},
        ErrorCase{"float4 c : register(4);",
                  "main.fx(1,21): error: syntax error: identifier expected\n"},
        ErrorCase{"float4 c : register(ps_3_0, cx1);",
                  "main.fx(1,29): error: invalid register 'cx1'\n"},
        ErrorCase{"float a : register(banana);",
                  "main.fx(1,20): error: invalid register 'banana'\n"},
        ErrorCase{"float4 c : register(c4[x]);",
                  "main.fx(1,24): error: register offset must be a literal expression\n"},
        ErrorCase{"float4 c : register(c4[1 / 0]);",
                  "main.fx(1,24): error: register offset must be a literal expression\n"},
        ErrorCase{"float4 c : register(c2[-3]);",
                  "main.fx(1,24): error: register offset out of range\n"},
        ErrorCase{"float4 c : register(c2[70000]);",
                  "main.fx(1,24): error: register offset out of range\n"},
        ErrorCase{"float4 c : register(c9999999999);",
                  "main.fx(1,21): error: invalid register 'c9999999999'\n"},
        ErrorCase{"int i = 4294967296;", "main.fx(1,9): error: integer literal is too large\n"},
        ErrorCase{"int i = 0x1FFFFFFFF;", "main.fx(1,9): error: integer literal is too large\n"},
        ErrorCase{"int i = 99999999999999999999999;",
                  "main.fx(1,9): error: integer literal is too large\n"}));

// An unfinished file is reported where it ends.
INSTANTIATE_TEST_SUITE_P(
    EndOfFile, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"void f() {\n  x = 1;\n", "main.fx(3,1): error: syntax error: } expected\n"},
        ErrorCase{"void f() {\n  x = 1 +",
                  "main.fx(2,10): error: syntax error: expression expected\n"},
        ErrorCase{"float4 main() : COLOR { return 1; }\nint",
                  "main.fx(2,4): error: syntax error: identifier expected\n"},
        ErrorCase{"technique T { pass P {\n", "main.fx(2,1): error: syntax error: } expected\n"},
        ErrorCase{"float t < float x = 1; ", "main.fx(1,24): error: syntax error: > expected\n"},
        ErrorCase{"struct S { float a;", "main.fx(1,20): error: syntax error: } expected\n"},
        ErrorCase{"float4 k : packoffset(c0", "main.fx(1,25): error: syntax error: ) expected\n"},
        ErrorCase{"[unroll", "main.fx(1,8): error: syntax error: ] expected\n"}));

// ---- Literals ----

struct LiteralCase {
    const char* text;
    LiteralExpr::Kind kind;
    uint64_t int_value;
    double float_value;
};

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralTest, HasItsKindAndValue) {
    const LiteralCase& c = GetParam();
    const Parsed parsed = ParseText(std::string("void f() { x = ") + c.text + "; }");
    ASSERT_EQ(parsed.messages, "");
    const auto* assign = static_cast<const BinaryExpr*>(
        static_cast<const ExprStmt*>(BodyOf(parsed.unit)[0].get())->expr.get());
    ASSERT_EQ(assign->right->kind, ExprKind::kLiteral);
    const auto* literal = static_cast<const LiteralExpr*>(assign->right.get());
    EXPECT_EQ(literal->literal_kind, c.kind) << c.text;
    EXPECT_EQ(literal->text, c.text);
    EXPECT_EQ(literal->int_value, c.int_value) << c.text;
    if (std::isinf(c.float_value)) {
        EXPECT_TRUE(std::isinf(literal->float_value)) << c.text;
    } else {
        EXPECT_EQ(literal->float_value, c.float_value) << c.text;
    }
    EXPECT_EQ(literal->bool_value, std::string(c.text) == "true");
}

using K = LiteralExpr::Kind;

INSTANTIATE_TEST_SUITE_P(
    Values, LiteralTest,
    ::testing::Values(
        LiteralCase{"12", K::kInt, 12, 0}, LiteralCase{"0x1F", K::kInt, 31, 0},
        LiteralCase{"0XffU", K::kUint, 255, 0}, LiteralCase{"017", K::kInt, 15, 0},
        LiteralCase{"0", K::kInt, 0, 0}, LiteralCase{"12u", K::kUint, 12, 0},
        LiteralCase{"12L", K::kInt, 12, 0}, LiteralCase{"7ul", K::kUint, 7, 0},
        LiteralCase{"4294967295", K::kInt, 4294967295u, 0},
        LiteralCase{"3000000000", K::kInt, 3000000000u, 0}, LiteralCase{"1.5", K::kFloat, 0, 1.5},
        LiteralCase{".5", K::kFloat, 0, 0.5}, LiteralCase{"1.", K::kFloat, 0, 1.0},
        LiteralCase{"1e3", K::kFloat, 0, 1000.0}, LiteralCase{"1.5e-3", K::kFloat, 0, 0.0015},
        LiteralCase{"2E+2", K::kFloat, 0, 200.0}, LiteralCase{"0.1", K::kFloat, 0, 0.1},
        LiteralCase{"2.5f", K::kFloat, 0, 2.5}, LiteralCase{"2.0H", K::kHalf, 0, 2.0},
        LiteralCase{"1.0L", K::kDouble, 0, 1.0},
        LiteralCase{"3.14159265358979", K::kFloat, 0, 3.14159265358979},
        LiteralCase{"43758.5453", K::kFloat, 0, 43758.5453},
        LiteralCase{"0.30000000000000004", K::kFloat, 0, 0.30000000000000004},
        LiteralCase{"1e22", K::kFloat, 0, 1e22}, LiteralCase{"1e23", K::kFloat, 0, 1e23},
        LiteralCase{"12.5e-21", K::kFloat, 0, 12.5e-21},
        LiteralCase{"000000000000000001.5", K::kFloat, 0, 1.5},
        LiteralCase{"1e400", K::kFloat, 0, HUGE_VAL}, LiteralCase{"1e-400", K::kFloat, 0, 0.0},
        LiteralCase{"true", K::kBool, 0, 0}, LiteralCase{"false", K::kBool, 0, 0},
        LiteralCase{"\"a b\"", K::kString, 0, 0}));

// ---- Written types ----

struct TypeCase {
    const char* declaration;  // a global whose type is looked at
    const char* name;
    bool is_builtin;
    bool written_with_struct;
    uint32_t modifiers;
    uint32_t repeated_modifiers;
};

class TypeSyntaxTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeSyntaxTest, RecordsWhatWasWritten) {
    const TypeCase& c = GetParam();
    const Parsed parsed = ParseText(c.declaration);
    ASSERT_EQ(parsed.messages, "");
    const TopLevel& last = parsed.unit.items.back();
    ASSERT_EQ(last.kind, TopLevel::Kind::kVariables) << c.declaration;
    const TypeSyntax& type = last.variables->vars.front()->type_syntax;
    EXPECT_EQ(type.name, c.name) << c.declaration;
    EXPECT_EQ(type.is_builtin, c.is_builtin) << c.declaration;
    EXPECT_EQ(type.written_with_struct, c.written_with_struct) << c.declaration;
    EXPECT_EQ(type.modifiers, c.modifiers) << c.declaration;
    EXPECT_EQ(type.repeated_modifiers, c.repeated_modifiers) << c.declaration;
}

INSTANTIATE_TEST_SUITE_P(
    Types, TypeSyntaxTest,
    ::testing::Values(
        TypeCase{"float4 a;", "float4", true, false, 0, 0},
        TypeCase{"maTrix a;", "matrix", true, false, 0, 0},
        TypeCase{"typedef float2 mAtrix; mAtrix a;", "mAtrix", false, false, 0, 0},
        TypeCase{"struct S { float f; }; S a;", "S", false, false, 0, 0},
        TypeCase{"struct S { float f; }; struct S a;", "S", false, true, 0, 0},
        TypeCase{"row_major row_major float4x4 m;", "float4x4", true, false, kModRowMajor,
                 kModRowMajor},
        TypeCase{"row_major column_major float4x4 m;", "float4x4", true, false,
                 kModRowMajor | kModColumnMajor, 0},
        TypeCase{"const static const uniform float k;", "float", true, false,
                 kModConst | kModStatic | kModUniform, kModConst},
        TypeCase{"precise centroid noperspective sample unorm snorm groupshared float k;", "float",
                 true, false,
                 kModPrecise | kModCentroid | kModNoPerspective | kModSample | kModUnorm |
                     kModSnorm | kModGroupShared,
                 0},
        TypeCase{"in out inout float k;", "float", true, false, kModIn | kModOut, kModIn | kModOut},
        TypeCase{"min16float3 a;", "min16float3", true, false, 0, 0},
        TypeCase{"VertexShader vs;", "VertexShader", true, false, 0, 0},
        TypeCase{"pixelshader ps;", "PixelShader", true, false, 0, 0}));

// A local typedef hides the built-in name for the rest of its block only.
TEST(ParserScopeTest, LocalTypedefHidesTheBuiltinUntilTheBlockEnds) {
    const Parsed parsed =
        ParseText("void f() { { typedef float2 float; float inner; } float outer; }");
    ASSERT_EQ(parsed.messages, "");
    const auto* block = static_cast<const BlockStmt*>(BodyOf(parsed.unit)[0].get());
    const auto* inner = static_cast<const DeclStmt*>(block->statements[1].get());
    const auto* outer = static_cast<const DeclStmt*>(BodyOf(parsed.unit)[1].get());
    EXPECT_FALSE(inner->vars[0]->type_syntax.is_builtin);
    EXPECT_TRUE(outer->vars[0]->type_syntax.is_builtin);
}

// Each declarator owns a copy of the written type, template sizes included.
TEST(ParserDeclaratorTest, EachDeclaratorHasItsOwnType) {
    const Parsed parsed = ParseText("vector<float, 1 + 2> a, b;");
    ASSERT_EQ(parsed.messages, "");
    const DeclStmt& decl = *parsed.unit.items[0].variables;
    ASSERT_EQ(decl.vars.size(), 2u);
    EXPECT_EQ(Print(decl.vars[0]->type_syntax), "vector<float,(+ 1 2)>");
    EXPECT_EQ(Print(decl.vars[1]->type_syntax), "vector<float,(+ 1 2)>");
    EXPECT_NE(decl.vars[0]->type_syntax.template_sizes[0].get(),
              decl.vars[1]->type_syntax.template_sizes[0].get());
}

// Every struct ends up owned by the unit, inline and nested ones too.
TEST(ParserStructTest, TheUnitOwnsEveryStruct) {
    const Parsed parsed = ParseText(
        "struct A { struct { float x; } b; }; struct { float y; } c;\n"
        "void f() { struct L { float z; }; }");
    ASSERT_EQ(parsed.messages, "");
    std::vector<std::string> names;
    for (const auto& decl : parsed.unit.structs) names.push_back(Fields(*decl));
    EXPECT_EQ(Join(names), "{float x} A{struct {float x} b} {float y} L{float z}");
}

// ---- Locations ----

using Picker = std::function<SourceLocation(const TranslationUnit&)>;

struct LocationCase {
    const char* name;
    const char* source;
    Picker pick;
    uint32_t line;
    uint32_t column;
};

const Expr* FirstExpression(const TranslationUnit& unit) {
    return static_cast<const ExprStmt*>(BodyOf(unit)[0].get())->expr.get();
}

template <typename T>
const T& As(const Expr* expr) {
    return *static_cast<const T*>(expr);
}

class LocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, SitsWhereDocumented) {
    const LocationCase& c = GetParam();
    const Parsed parsed = ParseText(c.source);
    ASSERT_EQ(parsed.messages, "");
    const SourceLocation where = c.pick(parsed.unit);
    EXPECT_EQ(where.file, 0u);
    EXPECT_EQ(where.line, c.line);
    EXPECT_EQ(where.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, LocationTest,
    ::testing::Values(
        LocationCase{"variable_at_its_name", "static float4\n  value = 1;",
                     [](const TranslationUnit& u) { return u.items[0].variables->vars[0]->where; },
                     2, 3},
        LocationCase{"declaration_at_its_type", "static float4\n  value = 1;",
                     [](const TranslationUnit& u) { return u.items[0].variables->where; }, 1, 1},
        LocationCase{"type_name_after_modifiers", "static float4 value;",
                     [](const TranslationUnit& u) {
                         return u.items[0].variables->vars[0]->type_syntax.name_where;
                     },
                     1, 8},
        LocationCase{
            "semantic", "float4 c : COLOR0;",
            [](const TranslationUnit& u) { return u.items[0].variables->vars[0]->semantic_where; },
            1, 12},
        LocationCase{"register_at_its_name", "float4 c : register( c7 );",
                     [](const TranslationUnit& u) {
                         return u.items[0].variables->vars[0]->registers[0].where;
                     },
                     1, 22},
        LocationCase{"function_at_its_name", "float4\nmain() : COLOR { return 0; }",
                     [](const TranslationUnit& u) { return u.items[0].function->where; }, 2, 1},
        LocationCase{
            "return_semantic", "float4 main() : COLOR { return 0; }",
            [](const TranslationUnit& u) { return u.items[0].function->return_semantic_where; }, 1,
            17},
        LocationCase{"struct_at_its_name", "struct\n  S { float a; };",
                     [](const TranslationUnit& u) { return u.items[0].structure->where; }, 2, 3},
        LocationCase{"typedef_at_its_name", "typedef float2 pair;",
                     [](const TranslationUnit& u) { return u.items[0].type_alias->where; }, 1, 16},
        LocationCase{"binary_at_left_operand", "void f() { (a.b) + c; }",
                     [](const TranslationUnit& u) { return FirstExpression(u)->where; }, 1, 13},
        LocationCase{"binary_operator", "void f() { (a.b) + c; }",
                     [](const TranslationUnit& u) {
                         return As<BinaryExpr>(FirstExpression(u)).operator_where;
                     },
                     1, 18},
        LocationCase{"member_at_object", "void f() { tex.rgb; }",
                     [](const TranslationUnit& u) { return FirstExpression(u)->where; }, 1, 12},
        LocationCase{"member_name", "void f() { tex.rgb; }",
                     [](const TranslationUnit& u) {
                         return As<MemberExpr>(FirstExpression(u)).member_where;
                     },
                     1, 16},
        LocationCase{"method_call_at_object", "void f() { tex.Sample(s, uv); }",
                     [](const TranslationUnit& u) { return FirstExpression(u)->where; }, 1, 12},
        LocationCase{
            "method_name", "void f() { tex.Sample(s, uv); }",
            [](const TranslationUnit& u) { return As<CallExpr>(FirstExpression(u)).callee_where; },
            1, 16},
        LocationCase{"call_at_callee", "void f() { lerp(a, b, t); }",
                     [](const TranslationUnit& u) { return FirstExpression(u)->where; }, 1, 12},
        LocationCase{"cast_at_parenthesis", "void f() { x = (float)y; }",
                     [](const TranslationUnit& u) {
                         return As<BinaryExpr>(FirstExpression(u)).right->where;
                     },
                     1, 16},
        LocationCase{"unary_at_operator", "void f() { x = -y; }",
                     [](const TranslationUnit& u) {
                         return As<BinaryExpr>(FirstExpression(u)).right->where;
                     },
                     1, 16},
        LocationCase{"init_list_at_brace", "float2 v = { 1, 2 };",
                     [](const TranslationUnit& u) {
                         return u.items[0].variables->vars[0]->initializer->where;
                     },
                     1, 12},
        LocationCase{"statement_after_attributes", "void f() { [unroll] for (;;) {} }",
                     [](const TranslationUnit& u) { return BodyOf(u)[0]->where; }, 1, 21},
        LocationCase{"attribute_at_its_name", "void f() { [ unroll ] for (;;) {} }",
                     [](const TranslationUnit& u) { return BodyOf(u)[0]->attributes[0].where; }, 1,
                     14},
        LocationCase{"case_label", "void f() { switch (x) { default: break; } }",
                     [](const TranslationUnit& u) {
                         return static_cast<const SwitchStmt*>(BodyOf(u)[0].get())->cases[0].where;
                     },
                     1, 25},
        LocationCase{"compile_at_its_keyword", "void f() { x = compile\n  ps_2_0 g(); }",
                     [](const TranslationUnit& u) {
                         return As<BinaryExpr>(FirstExpression(u)).right->where;
                     },
                     1, 16},
        LocationCase{
            "compile_profile", "void f() { x = compile\n  ps_2_0 g(); }",
            [](const TranslationUnit& u) {
                return As<CallExpr>(As<BinaryExpr>(FirstExpression(u)).right.get()).profile_where;
            },
            2, 3},
        LocationCase{
            "compile_function", "void f() { x = compile\n  ps_2_0 g(); }",
            [](const TranslationUnit& u) {
                return As<CallExpr>(As<BinaryExpr>(FirstExpression(u)).right.get()).callee_where;
            },
            2, 10},
        LocationCase{"compile_shader_at_its_name", "void f() { CompileShader(ps_2_0, g()); }",
                     [](const TranslationUnit& u) { return FirstExpression(u)->where; }, 1, 12},
        LocationCase{
            "compile_shader_profile", "void f() { CompileShader(ps_2_0, g()); }",
            [](const TranslationUnit& u) { return As<CallExpr>(FirstExpression(u)).profile_where; },
            1, 26},
        LocationCase{"pragma_item", "float a;\n#pragma pack_matrix(row_major)\n",
                     [](const TranslationUnit& u) { return u.items[1].where; }, 2, 1}),
    [](const ::testing::TestParamInfo<LocationCase>& info) {
        return std::string(info.param.name);
    });

// ---- Limits ----

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

const std::string kShaderHead = "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n";

struct LimitCase {
    const char* name;
    std::string source;
    std::string expected;  // "" when it must parse
};

class ParserLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ParserLimitTest, RefusesOnlyWhatIsTooDeepOrTooLong) {
    const Parsed parsed = ParseText(GetParam().source);
    EXPECT_EQ(parsed.messages, GetParam().expected);
}

std::string LongSum() {
    std::string sum = "float a = uv.x";
    while (sum.size() < 1000000) sum += " + uv.x";
    return sum;
}

std::string Chain(const std::string& first, const std::string& link, int links) {
    return first + Repeat(link, links);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ParserLimitTest,
    ::testing::Values(
        // The function's brace is the first level.
        LimitCase{"parentheses_at_the_limit",
                  kShaderHead + "return " + Repeat("(", 255) + "1" + Repeat(")", 255) + "; }\n",
                  ""},
        LimitCase{"parentheses_past_the_limit",
                  kShaderHead + "return " + Repeat("(", 10000) + "1" + Repeat(")", 10000) + "; }\n",
                  "main.fx(2,263): error: brackets nested more than 256 deep; split the expression "
                  "or the block\n"},
        LimitCase{"blocks_past_the_limit",
                  kShaderHead + Repeat("{", 10000) + Repeat("}", 10000) + "return 1; }\n",
                  "main.fx(2,256): error: brackets nested more than 256 deep; split the expression "
                  "or the block\n"},
        LimitCase{"initializer_lists_past_the_limit",
                  "float a = " + Repeat("{", 257) + "1" + Repeat("}", 257) + ";\n",
                  "main.fx(1,267): error: brackets nested more than 256 deep; split the expression "
                  "or the block\n"},
        LimitCase{"statement_of_a_million_characters", kShaderHead + LongSum() + ";\nreturn a; }\n",
                  "main.fx(2,1): error: statement too long (more than 16384 tokens without ';', "
                  "',', '{' or '}'); split it\n"},
        LimitCase{"name_of_a_million_characters",
                  kShaderHead + "float " + std::string(1000000, 'n') + ";\n}\n",
                  "main.fx(2,7): error: name or number longer than 1024 characters\n"},
        LimitCase{"name_at_the_limit", "float " + std::string(1024, 'n') + ";\n", ""},
        LimitCase{"prefix_operators_at_the_limit", "void f() { x = " + Repeat("- ", 250) + "1; }\n",
                  ""},
        LimitCase{"prefix_operators_past_the_limit",
                  "void f() { x = " + Repeat("- ", 300) + "1; }\n",
                  "main.fx(1,526): error: expression or statement nested more than 256 deep; "
                  "split it\n"},
        LimitCase{"casts_past_the_limit", "void f() { x = " + Repeat("(float)", 300) + "1; }\n",
                  "main.fx(1,1808): error: expression or statement nested more than 256 deep; "
                  "split it\n"},
        LimitCase{"assignment_chain_within_the_limits",
                  "void f() { " + Repeat("a = ", 1000) + "1; }\n", ""},
        // Folded from the right: the node that grows too tall assigns to the 905th name.
        LimitCase{"assignment_chain_past_the_height_limit",
                  "void f() { " + Repeat("a = ", 5000) + "1; }\n",
                  "main.fx(1,3628): error: expression too long (more than 4096 operators in a "
                  "chain); split it\n"},
        LimitCase{"if_chain_past_the_limit", "void f() { " + Repeat("if (a) ", 300) + "; }\n",
                  "main.fx(1,1800): error: expression or statement nested more than 256 deep; "
                  "split it\n"},
        LimitCase{"else_if_chain_within_the_limit",
                  "void f() { if (a) ; " + Repeat("else if (a) ; ", 200) + "}\n", ""},
        LimitCase{"sum_at_the_height_limit", "float a = " + Chain("1", " + 1", 4095) + ";\n", ""},
        LimitCase{"sum_past_the_height_limit", "float a = " + Chain("1", " + 1", 4096) + ";\n",
                  "main.fx(1,11): error: expression too long (more than 4096 operators in a "
                  "chain); split it\n"},
        LimitCase{"comma_chain_past_the_height_limit",
                  "void f() { x = (" + Chain("1", ", 1", 5000) + "); }\n",
                  "main.fx(1,17): error: expression too long (more than 4096 operators in a "
                  "chain); split it\n"},
        LimitCase{"sum_of_calls_past_the_height_limit",
                  "float a = " + Chain("f(1, 2)", " + f(1, 2)", 5000) + ";\n",
                  "main.fx(1,11): error: expression too long (more than 4096 operators in a "
                  "chain); split it\n"},
        LimitCase{"member_chain_past_the_height_limit",
                  "void f() { a" + Repeat(".x", 5000) + "; }\n",
                  "main.fx(1,12): error: expression too long (more than 4096 operators in a "
                  "chain); split it\n"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ---- Robustness ----

const char kEveryConstruct[] =
    "#pragma pack_matrix(row_major)\n"
    "float time : register(c0); sampler2D scene : register(ps_3_0, s1);\n"
    "texture tex < string name = \"a.png\"; >; float4 arr[2][3] : register(c4[2]) = {1, 2};\n"
    "sampler s = sampler_state { Texture = <tex>; MinFilter = LINEAR; };\n"
    "struct V { float4 p : POSITION; nointerpolation float2 uv : TEXCOORD0; };\n"
    "struct W : V { float w; }; typedef float3 trio[2]; typedef struct { float a; } T;\n"
    "cbuffer B : register(b0) { float cb; } technique X { pass P { PixelShader = compile ps_3_0 "
    "main(); } }\n"
    "[maxvertexcount(3)] float4 helper(in float a, out float b : COLOR1, uniform float c = 2);\n"
    "float4 main(V v, float face : VFACE) : COLOR {\n"
    "  float4 c = (float4)0; vector<float, 3> n = float3(1, 2, 3); V copy = (V)0;\n"
    "  [unroll(4)] for (int i = 0, j = 1; i < 4; i++, j--) { c.xy += v.uv * i; if (i > 2) break; "
    "}\n"
    "  while (c.x < 1) { c.x += 0.5f; continue; } do { c.y -= 1; } while (c.y > 0);\n"
    "  switch ((int)c.z) { case 0: c = 1; break; default: discard; }\n"
    "  c = c.x > 0 ? tex2D(scene, v.uv) : lerp(c, 1.0.xxxx, 0x1F % 3), c.w = -~i;\n"
    "  c.rgb = mul(float3x3(1, 0, 0, 0, 1, 0, 0, 0, 1), n) * arr[1][2].x;\n"
    "  return c;\n"
    "}\n";

// Every prefix and every one-token deletion of a shader that uses most of
// the syntax: no crash, no hang, never more than one message.
TEST(ParserRobustnessTest, DamagedShadersGiveAtMostOneMessage) {
    const PreprocessOutput preprocessed = Tokenize(kEveryConstruct);
    const std::vector<Token>& whole = preprocessed.tokens;
    ASSERT_GT(whole.size(), 300u);
    {
        Diagnostics diagnostics;
        Parse(whole, &diagnostics);
        ASSERT_FALSE(diagnostics.HasError()) << diagnostics.Format({"main.fx"});
    }
    size_t failures = 0;
    for (size_t cut = 0; cut + 1 < whole.size(); ++cut) {
        for (const bool truncate : {true, false}) {
            std::vector<Token> damaged = whole;
            if (truncate) {
                damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(cut),
                              damaged.end() - 1);
            } else {
                damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(cut));
            }
            Diagnostics diagnostics;
            Parse(damaged, &diagnostics);
            EXPECT_LE(diagnostics.list().size(), 1u) << cut << diagnostics.Format({"main.fx"});
            failures += diagnostics.HasError();
        }
    }
    // Cutting a shader short almost always leaves it unfinished.
    EXPECT_GT(failures, whole.size());
}

TEST(ParserRobustnessTest, StreamsWithoutAnEndTokenAreRead) {
    const PreprocessOutput preprocessed = Tokenize("float4 a = 1");
    std::vector<Token> tokens = preprocessed.tokens;
    tokens.pop_back();
    Diagnostics diagnostics;
    Parse(tokens, &diagnostics);
    EXPECT_EQ(diagnostics.Format({"main.fx"}), "main.fx(1,12): error: syntax error: ; expected\n");

    Diagnostics empty_diagnostics;
    const TranslationUnit empty = Parse({}, &empty_diagnostics);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_FALSE(empty_diagnostics.HasError());
}

// ---- Copies ----

TEST(AstCloneTest, CopiesEveryKindOfExpressionDeeply) {
    const Parsed parsed = ParseText(
        "sampler s = sampler_state { Texture = <t>; MinFilter = LINEAR; };\n"
        "void f() { x = (float3)a.b[c++] + -tex.Sample(s, vector<float, 2>(1, 2)) * (d ? "
        "e : f(g, h)), y; }");
    ASSERT_EQ(parsed.messages, "");
    const Expr* original = FirstExpression(parsed.unit);
    const ExprPtr copy = CloneExpr(*original);
    EXPECT_EQ(Print(copy.get()), Print(original));
    EXPECT_EQ(copy->height, original->height);
    EXPECT_NE(copy.get(), original);
    const auto& original_sum =
        As<BinaryExpr>(As<BinaryExpr>(As<BinaryExpr>(original).left.get()).right.get());
    const auto& copied_sum =
        As<BinaryExpr>(As<BinaryExpr>(As<BinaryExpr>(copy.get()).left.get()).right.get());
    EXPECT_EQ(copied_sum.operator_where.column, original_sum.operator_where.column);
    EXPECT_NE(copied_sum.left.get(), original_sum.left.get());

    const Expr* state = parsed.unit.items[0].variables->vars[0]->initializer.get();
    EXPECT_EQ(Print(CloneExpr(*state).get()), "(sampler_state Texture=<t> MinFilter=LINEAR)");
}

TEST(AstCloneTest, CopiesACompiledShaderWithItsProfile) {
    const Parsed parsed = ParseText("PixelShader s = compile ps_2_0 fun(1, a);");
    ASSERT_EQ(parsed.messages, "");
    const Expr* original = parsed.unit.items[0].variables->vars[0]->initializer.get();
    const ExprPtr copy = CloneExpr(*original);
    EXPECT_EQ(Print(copy.get()), "(compile ps_2_0 fun 1 a)");
    EXPECT_EQ(As<CallExpr>(copy.get()).profile_where.column, 25u);
    EXPECT_EQ(As<CallExpr>(copy.get()).callee_where.column, 32u);
}

}  // namespace
}  // namespace hlsl
