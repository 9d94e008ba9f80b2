// Stage 2's output, the syntax tree. The parser fills the syntax; semantic
// analysis (stage 3) fills the fields marked "sema" and makes every implicit
// conversion an explicit CastExpr, so that lowering reads a fully typed tree.
// The tree owns its nodes; pointers between nodes never own.
//
// Locations: a node sits at the first token of its construct (a statement
// at its keyword, after any attributes), except where a field says
// otherwise: declarations (VarDecl, FunctionDecl, StructDecl, TypedefDecl) sit
// at their name; BinaryExpr, MemberExpr and method calls at the start of their
// left operand or object, with the operator or member in a second field.
//
// Depth: the parser refuses input nested more than 256 levels deep and keeps
// every expression's height at most kMaxExpressionHeight (syntax/parser.h),
// so passes may recurse over the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "semantic/types.h"
#include "syntax/node_arena.h"

namespace hlsl {

struct Expr;
struct Stmt;
struct VarDecl;
struct FunctionDecl;
struct StructDecl;
using ExprPtr = NodePtr<Expr>;
using StmtPtr = NodePtr<Stmt>;

// ---- Types as written ----

enum TypeModifier : uint32_t {
    kModConst = 1u << 0,
    kModRowMajor = 1u << 1,
    kModColumnMajor = 1u << 2,
    kModStatic = 1u << 3,
    kModUniform = 1u << 4,
    kModExtern = 1u << 5,
    kModVolatile = 1u << 6,
    kModShared = 1u << 7,
    kModGroupShared = 1u << 8,
    kModIn = 1u << 9,
    kModOut = 1u << 10,  // inout is kModIn | kModOut
    kModNoInterpolation = 1u << 11,
    kModLinear = 1u << 12,
    kModCentroid = 1u << 13,
    kModNoPerspective = 1u << 14,
    kModSample = 1u << 15,
    kModPrecise = 1u << 16,
    kModInline = 1u << 17,
    kModUnorm = 1u << 18,
    kModSnorm = 1u << 19,
    kModExport = 1u << 20,
};

// A type as written: a built-in name ("float3", "vector", "matrix",
// "sampler2D", "texture", "string", "void", "dword", "half4x4", ...), a
// struct or typedef name, or a struct defined in place.
struct TypeSyntax {
    SourceLocation where;             // the first modifier, or the type name
    SourceLocation name_where;        // the type name, `struct` for a struct defined in place
    uint32_t modifiers = 0;           // TypeModifier bits
    uint32_t repeated_modifiers = 0;  // TypeModifier bits written more than once
    SourceLocation repeated_where;    // the first modifier written again
    // "" when `inline_struct` is set. A built-in name written in another case
    // ("Vector", "TEXTURE") is spelled the built-in way ("vector", "texture").
    std::string name;
    // The name is a built-in type: no struct or typedef of that name was in
    // scope (a local `typedef float2 float;` hides the built-in).
    bool is_builtin = false;
    bool written_with_struct = false;  // `struct S x;`: sema checks that S is a struct
    // vector<float, 3>, matrix<int, 2, 2>: the type argument and the sizes.
    NodePtr<TypeSyntax> template_type;
    std::vector<ExprPtr> template_sizes;
    StructDecl* inline_struct = nullptr;  // owned by the translation unit
    const Type* resolved = nullptr;       // sema
    ArenaFlag in_arena;
};

// register(c4), register(ps_3_0, s2), register(c4[2]); packoffset is ignored.
// `register(c)` is c0; characters after the number are ignored (c1abc is
// c1). The bracketed offset is a constant expression the parser evaluates,
// truncated toward zero (c0[0.6 + 0.6] is c0[1]); a negative one is folded
// into `index` (c2[-1] is c1), so the register is always index + offset.
struct RegisterBinding {
    SourceLocation where;     // the register name (c4)
    std::string profile;      // "" when not given
    char register_class = 0;  // 'c', 's', 'b', 'i', 't', ... lower case
    uint32_t index = 0;
    uint32_t offset = 0;  // the bracketed offset, in registers
};

// [unroll], [unroll(4)], [loop], [branch], [flatten], [fastopt], ...
struct Attribute {
    SourceLocation where;  // the name
    std::string name;      // as written
    std::vector<ExprPtr> arguments;
};

// ---- Expressions ----

enum class ExprKind : uint8_t {
    kLiteral,       // LiteralExpr
    kName,          // NameExpr
    kUnary,         // UnaryExpr
    kBinary,        // BinaryExpr (assignments and the comma too)
    kConditional,   // ConditionalExpr
    kCall,          // CallExpr: functions, intrinsics, constructors (float3(...))
    kCast,          // CastExpr: (float3)x, and sema's implicit conversions
    kMember,        // MemberExpr: .xyz, ._m01, .field
    kIndex,         // IndexExpr
    kInitList,      // InitListExpr: { ... }
    kSamplerState,  // SamplerStateExpr: sampler_state { ... } as an initializer
};

struct Expr {
    explicit Expr(ExprKind k) : kind(k) {}
    virtual ~Expr() = default;
    ExprKind kind;
    SourceLocation where;
    uint32_t height = 1;         // 1 + the tallest operand's height
    const Type* type = nullptr;  // sema
    bool is_lvalue = false;      // sema
    ArenaFlag in_arena;
};

// kInt may hold a value above INT32_MAX (3000000000); no literal exceeds
// UINT32_MAX. A kInt that sema folded from a constant below zero holds its
// 64-bit two's complement. kUint is written with a u suffix. A kString keeps
// its quotes.
struct LiteralExpr : Expr {
    LiteralExpr() : Expr(ExprKind::kLiteral) {}
    enum class Kind : uint8_t { kInt, kUint, kFloat, kHalf, kDouble, kBool, kString } literal_kind;
    std::string text;  // as written
    uint64_t int_value = 0;
    double float_value = 0;
    bool bool_value = false;
};

// Also the names of sampler states (LINEAR, Wrap) and NULL.
struct NameExpr : Expr {
    NameExpr() : Expr(ExprKind::kName) {}
    std::string name;
    VarDecl* decl = nullptr;  // sema
};

enum class UnaryOp : uint8_t { kPlus, kMinus, kNot, kBitNot, kPreInc, kPreDec, kPostInc, kPostDec };

struct UnaryExpr : Expr {
    UnaryExpr() : Expr(ExprKind::kUnary) {}
    UnaryOp op;
    ExprPtr operand;
};

enum class BinaryOp : uint8_t {
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kLess,
    kGreater,
    kLessEqual,
    kGreaterEqual,
    kEqual,
    kNotEqual,
    kLogicalAnd,
    kLogicalOr,
    kBitAnd,
    kBitOr,
    kBitXor,
    kShiftLeft,
    kShiftRight,
    kAssign,
    kAddAssign,
    kSubAssign,
    kMulAssign,
    kDivAssign,
    kModAssign,
    kAndAssign,
    kOrAssign,
    kXorAssign,
    kShiftLeftAssign,
    kShiftRightAssign,
    kComma,
};

// For compound assignments sema leaves `right` converted to the type the
// operation is done in (`operation_type`); lowering converts the result back
// to the left side's type.
// `where` is the left operand's start; `operator_where` the operator.
struct BinaryExpr : Expr {
    BinaryExpr() : Expr(ExprKind::kBinary) {}
    BinaryOp op;
    SourceLocation operator_where;
    ExprPtr left;
    ExprPtr right;
    const Type* operation_type = nullptr;  // sema: the operands' common type
};

struct ConditionalExpr : Expr {
    ConditionalExpr() : Expr(ExprKind::kConditional) {}
    ExprPtr condition;  // sema: bool, or a bool vector of the result's size (component-wise)
    ExprPtr if_true;
    ExprPtr if_false;
};

enum class IntrinsicId : uint16_t;  // semantic/intrinsics.h

// `where` is the callee name, or the object's start for a method call.
// A type name as callee (float3(...), colour(...) after `typedef float4
// colour`, vector<float,3>(...)) sets `type_syntax`: a constructor, or a
// function-style cast when it has one argument.
// `compile ps_2_0 f(1)` and `CompileShader(ps_2_0, f(1))` set
// `shader_profile`: an effect's shader object, at `compile` or
// `CompileShader`, with f as callee and its arguments. f is compiled apart
// from this shader: the call is never made, and sema leaves it unresolved.
struct CallExpr : Expr {
    CallExpr() : Expr(ExprKind::kCall) {}
    std::string callee;  // function, intrinsic or type name as written
    NodePtr<TypeSyntax>
        type_syntax;  // constructors written with a type: float3(...), vector<float,3>(...)
    ExprPtr object;   // tex.Sample(...): the object; nullptr otherwise
    SourceLocation callee_where;
    std::vector<ExprPtr> arguments;
    enum class Target : uint8_t {
        kUnresolved,
        kFunction,
        kIntrinsic,
        kConstructor
    } target = Target::kUnresolved;    // sema
    FunctionDecl* function = nullptr;  // sema, kFunction: the chosen overload
    IntrinsicId intrinsic{};           // sema, kIntrinsic
    std::string shader_profile;        // "ps_2_0" as written; "" for every other call
    SourceLocation profile_where;
};

// (float3)x, (struct S)0, (float[4])m: `where` is the '('.
struct CastExpr : Expr {
    CastExpr() : Expr(ExprKind::kCast) {}
    NodePtr<TypeSyntax> target;               // nullptr for sema's implicit conversions
    std::vector<ExprPtr> target_array_sizes;  // (float[4])m: {4}
    ExprPtr operand;
    bool implicit = false;
};

// `where` is the object's start; `member_where` the member name.
struct MemberExpr : Expr {
    MemberExpr() : Expr(ExprKind::kMember) {}
    ExprPtr object;
    std::string member;  // as written: "xyz", "rgba", "_m00_m11", "_11", "field"
    SourceLocation member_where;
    // sema: a swizzle's components in order; a vector's as 0..3, a matrix's
    // as row * 4 + column.
    std::vector<uint8_t> swizzle;
    int field_index = -1;  // sema: a struct field
};

struct IndexExpr : Expr {
    IndexExpr() : Expr(ExprKind::kIndex) {}
    ExprPtr object;  // array, vector or matrix (a matrix row)
    ExprPtr index;
};

struct InitListExpr : Expr {
    InitListExpr() : Expr(ExprKind::kInitList) {}
    std::vector<ExprPtr> elements;  // nested braces stay nested; sema types each leaf
};

// sampler_state { Texture = <t>; MinFilter = Linear; ... }: kept, not used.
// Also the state block written straight after a global's name (`sampler s {
// ... };`), then at its `{`. The parser refuses sampler_state inside a
// function; where it stands is otherwise for sema to judge (`float4 f =
// sampler_state {...}`).
struct SamplerStateExpr : Expr {
    SamplerStateExpr() : Expr(ExprKind::kSamplerState) {}
    struct State {
        SourceLocation where;
        std::string name;
        ExprPtr value;  // nullptr when the value was `<name>` or not an expression
        std::string texture_name;
    };
    std::vector<State> states;
    // `sampler_state { ... }`; a block written right after a declarator
    // (`sampler s { ... };`, `float f { ... };`) has no keyword.
    bool keyword = false;
};

// ---- Declarations ----

struct VarDecl {
    SourceLocation where;  // the name
    std::string name;
    TypeSyntax type_syntax;
    std::vector<ExprPtr> array_sizes;  // float a[2][3]: {2, 3}; an empty slot (a[]) is nullptr
    std::string semantic;              // as written ("TEXCOORD0", "sv_target"), "" when none
    SourceLocation semantic_where;
    std::vector<RegisterBinding> registers;
    ExprPtr initializer;  // nullptr when none
    // sema
    const Type* type = nullptr;
    bool is_global = false;
    bool is_parameter = false;
    bool is_uniform = false;   // a global the application sets (not static, not const-folded)
    bool is_used = false;      // read or written by the entry point's call tree
    bool is_assigned = false;  // the target of an assignment somewhere
    ArenaFlag in_arena;
};

// A struct defined in a declaration (`struct S { ... } s;`, `typedef struct
// { ... } T;`) is reached only through TypeSyntax::inline_struct; a named one
// is in scope from there on.
struct StructDecl {
    SourceLocation where;   // the name; `struct` for an anonymous struct
    std::string name;       // "" for an anonymous struct
    std::string base_name;  // struct S : B { ... }
    std::vector<NodePtr<VarDecl>> fields;
    const Type* type = nullptr;  // sema
    ArenaFlag in_arena;
};

struct FunctionDecl {
    SourceLocation where;  // the name
    std::string name;
    TypeSyntax return_type;
    std::vector<NodePtr<VarDecl>> parameters;  // kModIn/kModOut in their modifiers
    std::string return_semantic;
    SourceLocation return_semantic_where;
    std::vector<Attribute> attributes;
    StmtPtr body;                        // nullptr for a prototype
    FunctionDecl* definition = nullptr;  // sema: for a prototype, the body's declaration
    ArenaFlag in_arena;
};

struct TypedefDecl {
    SourceLocation where;
    std::string name;
    TypeSyntax type_syntax;
    std::vector<ExprPtr> array_sizes;
    const Type* type = nullptr;  // sema
    ArenaFlag in_arena;
};

// ---- Statements ----

enum class StmtKind : uint8_t {
    kBlock,
    kExpr,
    kDecl,
    kIf,
    kFor,
    kWhile,
    kDoWhile,
    kSwitch,
    kBreak,
    kContinue,
    kDiscard,
    kReturn,
    kEmpty,
    kTypedef,
    kStruct,  // local typedefs and structs
};

struct Stmt {
    explicit Stmt(StmtKind k) : kind(k) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    ArenaFlag in_arena;
    SourceLocation where;
    std::vector<Attribute> attributes;  // [unroll], [branch], ... before the statement
};

struct BlockStmt : Stmt {
    BlockStmt() : Stmt(StmtKind::kBlock) {}
    std::vector<StmtPtr> statements;
};

struct ExprStmt : Stmt {
    ExprStmt() : Stmt(StmtKind::kExpr) {}
    ExprPtr expr;
};

// float a = 1, b[2];  one VarDecl per declarator, each with a copy of the
// written type. A statement starts at its type's first token.
struct DeclStmt : Stmt {
    DeclStmt() : Stmt(StmtKind::kDecl) {}
    std::vector<NodePtr<VarDecl>> vars;
};

struct IfStmt : Stmt {
    IfStmt() : Stmt(StmtKind::kIf) {}
    ExprPtr condition;
    StmtPtr then_branch;
    StmtPtr else_branch;  // nullptr when none
};

// ps_3_0 scoping: a variable declared in `init` stays visible after the loop.
struct ForStmt : Stmt {
    ForStmt() : Stmt(StmtKind::kFor) {}
    StmtPtr init;       // a DeclStmt, an ExprStmt or nullptr
    ExprPtr condition;  // nullptr when none
    ExprPtr step;       // nullptr when none
    StmtPtr body;
};

struct WhileStmt : Stmt {
    WhileStmt() : Stmt(StmtKind::kWhile) {}
    ExprPtr condition;
    StmtPtr body;
};

struct DoWhileStmt : Stmt {
    DoWhileStmt() : Stmt(StmtKind::kDoWhile) {}
    StmtPtr body;
    ExprPtr condition;
};

struct SwitchStmt : Stmt {
    SwitchStmt() : Stmt(StmtKind::kSwitch) {}
    ExprPtr selector;
    struct Case {
        SourceLocation where;
        ExprPtr value;  // nullptr for default
        std::vector<StmtPtr> statements;
    };
    std::vector<Case> cases;
};

struct BreakStmt : Stmt {
    BreakStmt() : Stmt(StmtKind::kBreak) {}
};
struct ContinueStmt : Stmt {
    ContinueStmt() : Stmt(StmtKind::kContinue) {}
};
struct DiscardStmt : Stmt {
    DiscardStmt() : Stmt(StmtKind::kDiscard) {}
};
struct EmptyStmt : Stmt {
    EmptyStmt() : Stmt(StmtKind::kEmpty) {}
};

struct ReturnStmt : Stmt {
    ReturnStmt() : Stmt(StmtKind::kReturn) {}
    ExprPtr value;  // nullptr for `return;`
};

struct TypedefStmt : Stmt {
    TypedefStmt() : Stmt(StmtKind::kTypedef) {}
    NodePtr<TypedefDecl> decl;
};

struct StructStmt : Stmt {
    StructStmt() : Stmt(StmtKind::kStruct) {}
    StructDecl* decl = nullptr;  // owned by the translation unit
};

// ---- The translation unit ----

// One top-level item, in source order, at its first token. technique/pass
// blocks and stray semicolons leave nothing; the members of a cbuffer or
// tbuffer are items of their own; `typedef float a, b;` gives two items.
struct TopLevel {
    enum class Kind : uint8_t {
        kVariables,
        kFunction,
        kStruct,
        kTypedef,
        kPackMatrix,
        kTechnique
    } kind;
    NodePtr<DeclStmt> variables;      // kVariables (one declaration, many declarators)
    NodePtr<FunctionDecl> function;   // kFunction
    StructDecl* structure = nullptr;  // kStruct (a definition on its own: struct S {...};)
    NodePtr<TypedefDecl> type_alias;  // kTypedef
    bool pack_row_major = false;      // kPackMatrix: #pragma pack_matrix from here on
    std::vector<ExprPtr> passes;      // kTechnique: each pass's states, a SamplerStateExpr
    SourceLocation where;
};

// The arena comes first so that it goes last, after the nodes in it; a
// move assignment swaps, so that the old nodes go with their own arena.
struct TranslationUnit {
    TranslationUnit() = default;
    TranslationUnit(TranslationUnit&&) = default;
    TranslationUnit& operator=(TranslationUnit&& other) noexcept {
        std::swap(arena, other.arena);
        std::swap(items, other.items);
        std::swap(structs, other.structs);
        return *this;
    }

    NodeArena arena;  // the memory of the parser's expressions and statements
    std::vector<TopLevel> items;
    std::vector<NodePtr<StructDecl>> structs;  // every struct, top-level or inline
};

}  // namespace hlsl
