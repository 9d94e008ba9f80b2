// The analyzer's state, shared by its source files (one concern each): names
// and scopes, type resolution, conversions, expressions, calls, intrinsics,
// initializers, constant folding, statements, the entry point and the call tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics.h"
#include "semantic/analyzer.h"
#include "semantic/intrinsics.h"
#include "semantic/types.h"
#include "syntax/ast.h"
#include "syntax/parser.h"

namespace hlsl::semantic {

// The parser bounds nesting; these catch a tree that passed it by another way,
// so that no input exhausts the stack.
constexpr uint32_t kMaxStatementDepth = 4 * kMaxNestingDepth;
constexpr uint32_t kMaxExpressionDepth = kMaxExpressionHeight;
// Arrays: elements, and components of a whole type, so sizes stay in bounds.
constexpr uint64_t kMaxArrayLength = 65536;
constexpr uint64_t kMaxComponents = 1u << 22;
// Larger values are not folded at compile time.
constexpr uint64_t kMaxConstantComponents = 1u << 16;

enum class Majority : uint8_t { kDefault, kRow, kColumn };

// Where a declaration stands, for the modifiers it may carry.
enum class DeclarationPlace : uint8_t { kGlobal, kLocal, kParameter, kField, kReturn, kTypedef };

// Whether `stmt` holds a `break` that leaves the loop or switch around it.
bool BreaksOut(const Stmt& stmt);

// A typedef or struct name.
struct NamedType {
    const Type* type = nullptr;
    Majority majority = Majority::kDefault;  // as a typedef wrote it
};

// A sampler as a tex* call names it: a global, or a parameter of the function.
struct SamplerRef {
    const VarDecl* global = nullptr;
    int parameter = -1;
    bool Valid() const { return global || parameter >= 0; }
};

struct SamplerUse {
    SamplerRef ref;
    SamplerDim dim = SamplerDim::kAny;
    SourceLocation where;
    IntrinsicId call = IntrinsicId::kCount;
};

struct CallSite {
    FunctionDecl* callee = nullptr;  // as resolved: a prototype until linked
    CallExpr* call = nullptr;
    std::vector<std::pair<int, SamplerRef>> sampler_arguments;  // parameter index, argument
};

// What one function body (or a global's initializer) refers to.
struct FunctionInfo {
    std::vector<CallSite> calls;
    std::vector<VarDecl*> globals;
    std::vector<SamplerUse> sampler_uses;
    // Each parameter's sampler dimension as the body and its callees need it.
    std::vector<SamplerUse> parameter_needs;
    // Writes a global or an out parameter, discards or clips.
    bool has_effects = false;
    enum class Visit : uint8_t { kUnseen, kInProgress, kDone } visit = Visit::kUnseen;
};

// How far an argument is from a parameter type, for overload ranking; lower
// is better, compared field by field.
struct ConversionCost {
    uint8_t truncation = 0;
    uint8_t kind = 0;  // 0 same scalar kind, 1 promotion, 2 any other
    uint8_t widening = 0;
    bool operator<(const ConversionCost& o) const {
        if (truncation != o.truncation) return truncation < o.truncation;
        if (kind != o.kind) return kind < o.kind;
        return widening < o.widening;
    }
    bool operator==(const ConversionCost& o) const {
        return truncation == o.truncation && kind == o.kind && widening == o.widening;
    }
};

enum class Conversion : uint8_t { kImpossible, kIdentity, kConvert, kTruncate };

// A value known at compile time: every component as a double (exact for the
// 32-bit integers and floats of ps_3_0), flattened in declaration order.
struct ConstantValue {
    const Type* type = nullptr;
    std::vector<double> components;
};

constexpr uint32_t kNoLocal = ~0u;

struct Local {
    std::string_view name;
    VarDecl* decl = nullptr;
    uint32_t depth = 0;
    bool after_loop = false;       // a for-init variable after its loop (ps_3_0 keeps it)
    uint32_t shadowed = kNoLocal;  // the next outer local of that name, set by PushLocal
};

struct LocalType {
    std::string_view name;
    NamedType named;
    uint32_t depth = 0;
};

class Analysis {
public:
    Analysis(TranslationUnit* unit, TypeTable* types, Diagnostics* diagnostics);
    // What holds whatever the entry point: every declaration and body.
    void AnalyseUnit();
    // The entry point's checks and call tree, with messages to `diagnostics`;
    // another entry's marks on the tree are undone first.
    AnalyzedShader ForEntry(const std::string& entry, Diagnostics* diagnostics);
    // An entry's call tree dropped recursive calls from the tree.
    bool RewroteTree() const { return !dropped_calls_.empty(); }

private:
    struct FunctionContext {
        FunctionDecl* decl = nullptr;
        FunctionInfo* info = nullptr;
        const Type* return_type = nullptr;
        uint32_t loops = 0;
        uint32_t breakables = 0;  // loops and switches
    };

    // analyzer.cpp: the top level, in source order.
    void DeclareGlobal(VarDecl* var);
    void DeclareFunction(FunctionDecl* function);
    void AnalyzeFunctionBody(FunctionDecl* function);
    void ForgetEntry();
    FunctionInfo& InfoOf(const void* owner);

    // scopes.cpp
    void PushScope();
    void PopScope();
    void PushLocal(const Local& local);
    void PopLocal();
    // Moves the variables declared since `first_local` out of their for loop
    // into the enclosing scope, where they stay visible (with a warning).
    void KeepAfterLoop(size_t first_local);
    bool DeclareVariable(VarDecl* var);
    VarDecl* FindVariable(std::string_view name) const;
    void DeclareTypeName(std::string_view name, const NamedType& named, SourceLocation where);
    const NamedType* FindTypeName(std::string_view name) const;
    std::vector<FunctionDecl*>* FindFunctions(std::string_view name);

    // type_resolution.cpp
    const Type* ResolveTypeSyntax(TypeSyntax& syntax);
    const Type* ResolveStruct(StructDecl* decl);
    void DeclareTypedef(TypedefDecl* decl);
    // The declared type of a variable or field: the written type, its
    // majority, then the array sizes (an unsized first size from `initializer`).
    const Type* ResolveDeclaredType(TypeSyntax& syntax, std::vector<ExprPtr>& sizes,
                                    const Expr* initializer);
    const Type* ApplyArraySizes(const Type* base, std::vector<ExprPtr>& sizes,
                                const Expr* initializer);
    const Type* SizedArray(const Type* element, uint64_t length, SourceLocation where);
    const Type* BuiltinType(std::string_view name) const;
    const Type* ApplyMajority(const Type* type, const TypeSyntax& syntax, const NamedType* named,
                              std::string_view written);

    // conversions.cpp
    Conversion ClassifyImplicit(const Type* from, const Type* to) const;
    Conversion ClassifyExplicit(const Type* from, const Type* to) const;
    Conversion ClassifyNumeric(const Type* from, const Type* to) const;
    ConversionCost Cost(const Expr& from, const Type* to) const;
    // Converts the expression in `slot` to `to` (a CastExpr when the types
    // differ); false, with a message, when it cannot be converted.
    bool Coerce(ExprPtr& slot, const Type* to);
    void WrapCast(ExprPtr& slot, const Type* to);
    // Both operands' type for a binary operator: nullptr, with a message at
    // `where`, when their shapes do not combine.
    const Type* CommonType(const Type* a, const Type* b, SourceLocation where, std::string_view op);
    void WarnTruncation(SourceLocation where);
    // Slots of a type: numeric components and objects, one each.
    uint64_t SlotCount(const Type* type) const;
    // The type of slot `index`: a scalar type or an object type.
    const Type* SlotType(const Type* type, uint64_t index) const;
    bool HasObjects(const Type* type) const;
    bool HasNumeric(const Type* type) const;
    // Same slots, each of the same type (implicit struct and array conversions).
    bool SlotsMatch(const Type* from, const Type* to) const;

    // expressions.cpp
    const Type* Check(Expr& expr);
    const Type* CheckName(NameExpr& expr);
    const Type* CheckUnary(UnaryExpr& expr);
    const Type* CheckBinary(BinaryExpr& expr);
    const Type* CheckBitwise(BinaryExpr& expr, const Type* common);
    const Type* CheckBitNot(UnaryExpr& expr, const Type* type);
    bool RequireIntegers(const Type* type, SourceLocation where, std::string_view op);
    const Type* CheckAssignment(BinaryExpr& expr);
    const Type* CheckConditional(ConditionalExpr& expr);
    const Type* CheckCast(CastExpr& expr);
    const Type* CheckMember(MemberExpr& expr);
    const Type* CheckSwizzle(MemberExpr& expr, const Type* object);
    const Type* CheckMatrixSwizzle(MemberExpr& expr, const Type* object);
    const Type* CheckIndex(IndexExpr& expr);
    // `what` of `of` (the left side of '=', an out argument of 'f') must be
    // writable; the message is built only when it is not.
    bool RequireWritable(const Expr& target, SourceLocation where, std::string_view what,
                         std::string_view of);
    // Notes an effect on the function's caller when `target` reaches past its locals.
    void NoteWrite(const Expr& target);
    const Type* BoolOfShape(const Type* type);
    // The variable an lvalue chain (a.b[i].xy) starts from, or nullptr.
    static VarDecl* RootVariable(const Expr& expr);

    // overloads.cpp: calls of every kind.
    const Type* CheckCall(CallExpr& call);
    const Type* CallUserFunction(CallExpr& call, std::vector<FunctionDecl*>& overloads,
                                 bool* viable);
    bool Accepts(const FunctionDecl& function, const CallExpr& call) const;
    // Each argument's conversion to its parameter, for ranking overloads.
    std::vector<ConversionCost> ArgumentCosts(const FunctionDecl& function,
                                              const CallExpr& call) const;
    bool BindArguments(CallExpr& call, FunctionDecl* function);
    std::string ArgumentTypes(const CallExpr& call) const;

    // constructors.cpp
    const Type* CheckConstructor(CallExpr& call, const Type* type);

    // intrinsic_signatures.cpp
    const Type* CheckIntrinsic(CallExpr& call, const IntrinsicInfo& info);
    bool RequireArgumentCount(CallExpr& call, size_t least, size_t most);
    const Type* Templated(CallExpr& call, size_t first, size_t count, bool float_result);
    const Type* CheckMul(CallExpr& call);
    const Type* VectorArguments(CallExpr& call, size_t first, size_t count, bool float_result);
    const Type* CheckRefract(CallExpr& call);
    const Type* CheckCross(CallExpr& call);
    const Type* CheckLit(CallExpr& call);
    const Type* CheckDeterminant(CallExpr& call);
    const Type* CheckOutParts(CallExpr& call, IntrinsicId id, bool float_result);

    // sampling.cpp
    const Type* CheckTextureIntrinsic(CallExpr& call, IntrinsicId id);
    const Type* CheckTextureMethod(CallExpr& call, IntrinsicId id);
    // A static global struct may not hold samplers or textures: Windows refuses it.
    void RefuseStaticStructOfObjects(const VarDecl& global);
    // t.Method(...) on an object: the texture methods, a refusal otherwise.
    const Type* CheckObjectMethod(CallExpr& call, const Type* object);
    void RecordSamplerUse(const Expr& sampler, SamplerDim dim, SourceLocation where,
                          IntrinsicId call);
    SamplerRef SamplerOf(const Expr& expr) const;

    // initializers.cpp
    void CheckInitializer(VarDecl& var);
    // state_values.cpp: what the value of an effect state cannot hold.
    void RefuseInStateValue(Expr& value);
    // A global's initial value, or a leaf of its { } list, may be a shader
    // compiled for an effect; any other value is checked as an expression.
    void CheckInitialValue(Expr& value, const VarDecl& var);
    void CheckInitListLeaves(InitListExpr& list, const VarDecl& var);
    // compile ps_2_0 f(): a known profile and function make a shader object.
    const Type* CheckShaderCompile(CallExpr& compile, bool in_state_block);
    // One anywhere but a global's initial value: refused in functions.
    const Type* CheckMisplacedShaderCompile(CallExpr& compile);
    uint64_t InitListSlots(const InitListExpr& list) const;
    void CheckInitListAgainst(InitListExpr& list, const Type* type, const VarDecl& var);
    void TypeInitList(InitListExpr& list, const Type* type);
    void RequireLiteralInitializer(const Expr& expr);

    // constant_expressions.cpp
    std::optional<ConstantValue> Evaluate(const Expr& expr) const;
    std::optional<ConstantValue> EvaluateCall(const CallExpr& call) const;
    std::optional<ConstantValue> EvaluateMember(const MemberExpr& expr) const;
    std::optional<ConstantValue> EvaluateIndex(const IndexExpr& expr) const;
    std::optional<ConstantValue> EvaluateBinary(const BinaryExpr& expr) const;
    std::optional<ConstantValue> ConvertValue(const ConstantValue& value, const Type* to) const;
    // A literal (a constructor of literals beyond one component) of a
    // numeric value, typed.
    ExprPtr ConstantExpr(const ConstantValue& value, SourceLocation where);
    // An integer the program needs at compile time (array size, index):
    // floats truncate, bools are 0 or 1.
    std::optional<int64_t> EvaluateInteger(const Expr& expr) const;
    void RememberConstant(VarDecl& var);
    // An int literal sum as written, before it wraps to 32 bits.
    std::optional<int64_t> WideInteger(const Expr& expr) const;

    // statements.cpp
    void CheckStatement(Stmt& stmt);
    void CheckBlock(BlockStmt& block, bool own_scope);
    void CheckDeclaration(DeclStmt& decl);
    void CheckLocal(VarDecl& var);
    void CheckCondition(ExprPtr& condition);
    void CheckFor(ForStmt& stmt);
    void CheckSwitch(SwitchStmt& stmt);
    void CheckReturn(ReturnStmt& stmt);
    bool AlwaysReturns(const Stmt& stmt) const;

    // switch_rules.cpp: what a ps_3_0 switch may hold, checked after its cases.
    void CheckSwitchRules(const SwitchStmt& stmt, const Type* selector);
    // Whether control can run past the end of `stmt` (constant conditions
    // leave their taken branch only).
    bool ReachesEnd(const Stmt& stmt) const;
    // The return and continue a ps_3_0 switch cannot take, below `stmt`.
    void RefuseSwitchJumps(const Stmt& stmt, bool in_loop, bool in_inner_loop);

    // declaration_rules.cpp: false, with a message naming the modifier and
    // `name`, when the written modifiers cannot apply at `place`.
    bool CheckModifiers(const TypeSyntax& syntax, DeclarationPlace place, std::string_view name);
    // uniform out on a parameter of any function but the entry point (whose
    // signature check names its own).
    void RefuseUniformOut(const VarDecl& parameter);
    // A string or an array of strings; shader objects are not.
    static bool HoldsStrings(const Type* type, const TypeSyntax& syntax);
    // True, with a message, when `var` holds strings and `place` takes none.
    bool RefuseString(const VarDecl& var, DeclarationPlace place);
    // True, with a message, for a string literal or string variable in a function.
    bool RefuseStringValue(const Expr& expr);

    // refusals.cpp: what ps_3_0 on Windows does not take.
    void CheckAttributes(std::vector<Attribute>& attributes, bool on_loop);
    void RefuseBitwise(SourceLocation where);
    bool RefuseUnavailableIntrinsic(const CallExpr& call, const IntrinsicInfo& info);

    // entry_point.cpp
    FunctionDecl* FindEntry(const std::string& name);
    void CheckEntry(FunctionDecl* entry, AnalyzedShader* shader);

    // call_graph.cpp: the entry point's call tree.
    struct Reached {
        const void* owner;       // a function, or a static global's initializer
        FunctionDecl* function;  // nullptr for a static global
    };
    void WalkCallTree(FunctionDecl* entry, AnalyzedShader* shader);
    void DecideSamplerDims(const std::vector<Reached>& order, AnalyzedShader* shader);
    // Recursion through functions that do nothing is dropped, as Windows
    // drops such calls; any other recursive call is refused.
    void ResolveRecursion(const std::vector<CallSite>& recursive_calls,
                          const std::vector<FunctionDecl*>& reached);
    bool DoesNothing(FunctionDecl* function) const;

    void Error(SourceLocation where, std::string text) {
        diagnostics_->Error(where, std::move(text));
    }
    void Warning(SourceLocation where, std::string text) {
        diagnostics_->Warning(where, std::move(text));
    }

    TranslationUnit* unit_;
    TypeTable* types_;
    Diagnostics* diagnostics_;

    bool pack_row_major_ = false;
    bool pack_pragma_seen_ = false;  // a typedef then keeps the majority in force
    uint32_t depth_ = 0;             // 0: global scope
    uint32_t statement_depth_ = 0;
    uint32_t expression_depth_ = 0;
    bool var_in_for_init_ = false;    // declaring a for loop's own variables
    bool reading_attribute_ = false;  // checking an attribute's arguments
    FunctionContext function_;

    std::vector<Local> locals_;
    // Per local name, the innermost one's place in locals_, or kNoLocal. A
    // name keeps its entry once out of scope: it is likely declared again.
    std::unordered_map<std::string_view, uint32_t> innermost_local_;
    std::vector<LocalType> local_types_;
    std::unordered_map<std::string_view, VarDecl*> globals_;
    std::unordered_map<std::string_view, NamedType> global_types_;
    std::unordered_map<std::string_view, std::vector<FunctionDecl*>> functions_;
    std::unordered_map<const void*, FunctionInfo> infos_;
    std::unordered_map<const VarDecl*, ConstantValue> constants_;
    std::vector<VarDecl*> global_order_;
    // Calls of a prototype, linked to the definition once the unit is read.
    std::vector<CallExpr*> prototype_calls_;
    // Calls that are whole expression statements, and the slot holding each.
    std::unordered_map<const CallExpr*, ExprPtr*> statement_calls_;
    std::vector<ExprPtr> dropped_calls_;
    std::vector<std::pair<const FunctionDecl*, const VarDecl*>> uniform_out_parameters_;
    // The marks an entry's analysis leaves on the tree, undone for the next entry.
    std::vector<VarDecl*> uniform_entry_parameters_;
    std::vector<VarDecl*> used_globals_;
};

}  // namespace hlsl::semantic
