// The state of one lowering and the operations the lowering's files share. One
// Lowerer lowers one entry point; its methods are split by concern over
// values.cpp, places.cpp, expressions.cpp, conversions.cpp, initializers.cpp,
// matrices.cpp, intrinsics.cpp, textures.cpp, calls_and_inlining.cpp, call_templates.cpp,
// statements.cpp, switch_statement.cpp, entry.cpp and globals.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "ir/ir.h"
#include "lower/function_facts.h"
#include "lower/ir_builder.h"
#include "lower/type_layout.h"
#include "lower/values.h"
#include "semantic/analyzer.h"
#include "syntax/ast.h"

namespace hlsl::lower {

// Which sampler or texture an object of the shader is. ps_3_0 resolves every
// one at compile time, so lowering follows them through locals, parameters,
// fields and constant indices.
struct ObjectRef {
    enum class Kind : uint8_t {
        kNone,        // a local not given one yet
        kSampler,     // element `element` of ir sampler `index`
        kTexture,     // element `element` of Lowerer::textures_[index]
        kUnresolved,  // one of several, chosen at run time (by the condition at `where`)
        kInvalid,     // an error was reported for it
    } kind = Kind::kNone;
    uint32_t index = 0;
    uint32_t element = 0;
    SourceLocation where;
    static ObjectRef Invalid() { return Of(Kind::kInvalid, 0, 0); }
    static ObjectRef Of(Kind kind, uint32_t index, uint32_t element, SourceLocation where = {}) {
        ObjectRef made;
        made.kind = kind;
        made.index = index;
        made.element = element;
        made.where = where;
        return made;
    }
    bool operator==(const ObjectRef& other) const {
        return kind == other.kind && index == other.index && element == other.element;
    }
    bool operator!=(const ObjectRef& other) const { return !(*this == other); }
};
// A type's objects in declaration order: array elements, then fields (see Layout::objects).
using ObjectList = std::vector<ObjectRef>;

// A global texture object, Texture2D t[2]; a sampler it is sampled with makes
// the ir sampler of the pair.
struct TextureObject {
    std::string name;
    SourceLocation where;
    SamplerDim dim = SamplerDim::k2D;
    uint32_t count = 1;
    bool unbound = false;  // static and never given one: nothing binds it
};

// What a name stands for while its scope is lowered.
struct Binding {
    enum class Kind : uint8_t {
        kVariables,  // mutable storage: one ir Variable per slot of the type
        kUniform,    // a global the application sets
        kValue,      // an immutable value: a parameter or local that is never written
        kObjects,    // samplers and textures only: `objects` is all of it
        kZero,       // reads as zero: an int or bool in a register the host never sets
    } kind = Kind::kZero;
    const Type* type = nullptr;
    VariableList variables;
    uint32_t uniform = 0;
    RValue value;
    ObjectList objects;            // any kind: the type's samplers and textures
    uint32_t objects_born = 0;     // when lowering made them (Lowerer::object_births_)
    bool mutable_objects = false;  // a static global's, which a call may change
    bool loop_count_only = false;  // kZero: an int in an integer register bounds loops only
};

// What a declared object global is: a plain sampler's dimension from its uses,
// its register(sN), whether a static texture is never bound.
struct ObjectOrigin {
    SamplerDim plain_dim = SamplerDim::kAny;
    int32_t explicit_register = -1;
    bool unbound = false;
};

// An object written inside an if, switch or loop being lowered, as it was before.
struct ObjectWrite {
    ObjectList* list = nullptr;
    uint32_t slot = 0;
    uint32_t born = 0;  // the list's Binding::objects_born
    ObjectRef before;
    SourceLocation where;
};

// Where an if's branch, a switch or a loop starts among the writes, and the
// last objects made before it (those made later are its own).
struct ObjectRegion {
    size_t mark = 0;
    uint32_t born = 0;
};

// An object a branch wrote: how the branch found it and left it, the last write.
struct ObjectOutcome {
    ObjectList* list = nullptr;
    uint32_t slot = 0;
    uint32_t born = 0;
    ObjectRef start;
    ObjectRef end;
    SourceLocation where;
};

// The bindings by declaration: open addressing over the declarations'
// addresses, which names read on every expression (an unresolved name looks up
// null and finds nothing; nothing binds null). The bindings live in a deque, so
// a pointer to one stays valid as others are added.
class BindingTable {
public:
    BindingTable() : slots_(256) {}
    Binding* Find(const VarDecl* decl) {
        for (size_t slot = SlotOf(decl);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].decl == decl) return slots_[slot].binding;
            if (!slots_[slot].decl) return nullptr;
        }
    }
    // The binding of `decl`, added (default) when there is none.
    Binding& Of(const VarDecl* decl);

private:
    struct Slot {
        const VarDecl* decl = nullptr;
        Binding* binding = nullptr;
    };
    size_t SlotOf(const VarDecl* decl) const {
        const uint64_t bits = reinterpret_cast<uintptr_t>(decl);
        return static_cast<size_t>((bits * 0x9e3779b97f4a7c15ull) >> 40) & (slots_.size() - 1);
    }
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::deque<Binding> bindings_;
};

// An exit that has not reached its target yet: a `return` inside an inlined
// function or a `break` of a switch, both carried by a flag variable, which
// the statements after the exit test.
struct PendingExit {
    uint32_t flag = 0;
    uint32_t depth = 0;        // loop depth where the flag was set
    uint32_t owner_depth = 0;  // loop depth of the function or switch it leaves
    bool broke_out = false;    // a kBreak already left the loop at `depth`
};

struct Frame {
    const FunctionDecl* function = nullptr;
    const FunctionFacts* facts = nullptr;
    bool is_entry = false;
    const Type* return_type = nullptr;
    ir::Block* body_block = nullptr;  // the block the function's top level lowers into
    size_t start_index = 0;           // where, in body_block, the function starts
    uint32_t base_loop_depth = 0;
    // The result: the value of the single final `return`, or variables the
    // returns store into.
    bool value_result = false;
    RValue result;
    VariableList result_variables;
    uint32_t returned_flag = kNoVariable;
    ObjectList result_objects;  // a returned value's samplers and textures
    uint32_t result_born = 0;
};

// An argument of a call being lowered, bound to its parameter once all are
// evaluated; an out argument's target is in Lowerer::call_targets_.
struct CallArgument {
    const VarDecl* parameter = nullptr;
    Binding binding;
    uint32_t target = kNoTarget;
    static constexpr uint32_t kNoTarget = ~0u;
};

// A call's lowered body, copied for later calls of the same function that
// lowering could not tell apart from it: the same context, and arguments of the
// same shape whose parts are the same constants or else distinct runtime values.
// Lowering such a call again would give the same ir but for the values and
// variables it makes, which the copy numbers afresh in the same order; and the
// same places, since every node of a body is made after one of the body's own
// statements or expressions has set the place. The body is read where it was
// lowered: nodes, once lowered, only move when a "returned" flag's initializer
// goes in before them (see ShiftCallTemplates).
struct CallTemplate {
    // The loop depth around the call is not part of it: the body's exits count loops
    // from the depth it starts at.
    const Type* return_type = nullptr;
    uint32_t nesting = 0;  // a copy deeper in would have to refuse what this did not
    bool in_case_list = false;
    std::vector<Binding> arguments;  // the parameters' bindings in this call
    // What the body made: nodes [start, start + count) of `block`, the values from
    // first_value on (constants among them stay as they are) and the variables.
    const ir::Block* block = nullptr;
    size_t start = 0;
    size_t count = 0;
    ir::ValueId first_value = 0;
    size_t value_count = 0;
    uint32_t first_variable = 0;
    size_t variable_count = 0;
    RValue result;
    VariableList result_variables;
    ObjectList result_objects;
};

// The state before a body is lowered, to tell afterwards whether it can be a template.
struct CallTemplateMark {
    size_t values = 0;
    size_t variables = 0;
    size_t messages = 0;
    size_t prologue = 0;
    size_t uniforms = 0;
    size_t inputs = 0;
    size_t pending = 0;
    uint32_t dynamic_stores = 0;
    uint32_t object_events = 0;
    bool in_case_list = false;
};

struct BreakTarget {
    bool is_switch = false;
    uint32_t flag = kNoVariable;  // a switch's "broke" flag
};

// An output of the entry and the part of a value that feeds it.
struct OutputLeaf {
    uint32_t part = 0;
    uint32_t parts = 1;  // a matrix output takes the components of all its rows
    uint32_t variable = 0;
};

struct EntryOutParameter {
    const VarDecl* decl = nullptr;
    std::vector<OutputLeaf> leaves;
};

class Lowerer {
public:
    Lowerer(ir::Program* program, TypeTable* types, Diagnostics* diagnostics);
    void LowerShader(const AnalyzedShader& shader);

    // ---- lowering_context.cpp: diagnostics, variables, bindings ----
    void Error(SourceLocation where, const std::string& text);
    uint32_t NewVariable(const std::string& name, ir::Type type, uint32_t array_length);
    // One variable per slot of `type`.
    VariableList NewVariables(const std::string& name, const Type* type);
    const Layout& LayoutOf(const Type* type) { return layouts_.Of(type); }
    // False, with an error, for a type too large to load or store whole.
    bool CheckWhole(const Type* type, SourceLocation where) {
        return !LayoutOf(type).too_large || RefuseWhole(type, where);
    }
    bool RefuseWhole(const Type* type, SourceLocation where);  // reports; false
    Binding* FindBinding(const VarDecl* decl) { return bindings_.Find(decl); }
    Binding& Bind(const VarDecl* decl, const Binding& binding);
    // The variables' whole content, each slot element in turn.
    void StoreWhole(const VariableList& variables, const Type* type, const RValue& value);

    // ---- values.cpp: building values ----
    RValue ZeroValue(const Type* type);
    RValue Scalar(const Type* type, ir::ValueId id) {
        RValue value;
        value.type = type;
        value.parts.push_back(id, &spill_);
        return value;
    }
    const Type* ScalarType(ScalarKind kind) { return types_->Scalar(kind); }
    const Type* VectorType(ScalarKind kind, uint32_t width);
    const Type* BoolShape(const Type* like);
    // A value's single part (scalars and vectors).
    ir::ValueId Single(const RValue& value) {
        return value.parts.empty() ? b_.Float(0.0f) : value.parts[0];
    }
    // Applies a unary or binary op part by part (operands of one shape).
    RValue MapParts(const RValue& value, const Type* type, ir::Op op);
    RValue ZipParts(ir::Op op, const RValue& left, const RValue& right, const Type* type);
    ir::ValueId ToBoolScalar(const RValue& value);
    ir::ValueId ClampIndex(ir::ValueId index, uint32_t count);

    // ---- places.cpp: lvalues and their loads and stores ----
    Place LowerPlace(const Expr* expr);
    Place PlaceOfBinding(const Binding& binding, const Type* type);
    Place PlaceOfValue(RValue value);
    Place Field(Place place, uint32_t field, const Type* field_type);
    Place Element(Place place, ir::ValueId index, const Type* element_type);
    // Whether the place of `expr` is a value, the one LowerExpr gives.
    bool IsPlainValue(const Expr* expr);
    // Whether `swizzle` names components of `object` (a matrix's when `whole`); reports when not.
    bool CheckSwizzle(const Type* object, bool whole, const uint8_t* swizzle, size_t count,
                      SourceLocation where);
    RValue SwizzleValue(const RValue& value, const uint8_t* swizzle, size_t count,
                        const Type* result_type);
    Place Swizzled(Place place, const uint8_t* swizzle, size_t count, const Type* result_type,
                   SourceLocation where);
    RValue Load(const Place& place);
    void Store(const Place& place, const RValue& value, SourceLocation where);

    // ---- expressions.cpp ----
    RValue LowerExpr(const Expr* expr);
    RValue LowerLiteral(const LiteralExpr* literal);
    RValue LowerUnary(const UnaryExpr* unary);
    RValue LowerBinary(const BinaryExpr* binary);
    RValue LowerArithmetic(BinaryOp op, const RValue& left, const RValue& right, const Type* type,
                           SourceLocation where);
    RValue Combine(const BinaryExpr* binary, const RValue& left, const RValue& right);
    RValue LowerAssignment(const BinaryExpr* binary);
    RValue Assign(const BinaryExpr* binary, const RValue& right);
    RValue LowerConditional(const ConditionalExpr* conditional);

    // ---- conversions.cpp ----
    // Most conversions are to the type the value has: that check stays inline.
    RValue Convert(const RValue& value, const Type* to) {
        return !to || value.type == to ? value : ConvertToOther(value, to);
    }
    RValue ConvertToOther(const RValue& value, const Type* to);
    // The value's components in initializer order (rows first).
    void AppendComponents(const RValue& value, ComponentStream* stream);
    RValue Pack(const Type* type, const ComponentStream& stream, size_t first);

    // ---- initializers.cpp ----
    RValue LowerInitializer(const Expr* initializer, const Type* type);
    RValue LowerConstructor(const CallExpr* call);
    RValue Fill(const Type* type, const ComponentStream& stream);
    void AppendComponents(const Expr* expr, ComponentStream* stream);

    // ---- matrices.cpp ----
    // The value with a matrix held as columns turned into rows; others as they are.
    RValue Rows(const RValue& matrix) { return matrix.columns ? RowsOfColumns(matrix) : matrix; }
    RValue RowsOfColumns(const RValue& matrix);
    ir::ValueId MatrixRow(const RValue& matrix, uint32_t row);
    ir::ValueId MatrixElement(const RValue& matrix, uint32_t row, uint32_t column);
    RValue Transpose(const RValue& matrix);
    RValue Mul(const RValue& left, const RValue& right, const Type* type);
    RValue Determinant(const RValue& matrix);

    // ---- intrinsics.cpp ----
    RValue LowerIntrinsic(const CallExpr* call);

    // ---- textures.cpp ----
    RValue LowerTextureCall(const CallExpr* call);
    // The ir sampler (and element) a lookup reads; false, reported, when there is none.
    bool LookupSampler(const CallExpr* call, uint32_t* sampler, uint32_t* element);
    uint32_t PairedSampler(const ObjectRef& texture, const ObjectRef& sampler);

    // ---- objects.cpp: samplers and textures, resolved while lowering ----
    uint32_t ObjectCount(const Type* type) { return type ? LayoutOf(type).objects : 0; }
    // The objects `expr` stands for, its type's ObjectCount of them (kInvalid once reported).
    ObjectList ResolveObjects(const Expr* expr);
    // A value that may hold objects: its parts, and its objects into `objects`, the
    // expression lowered once.
    RValue LowerWithObjects(const Expr* expr, ObjectList* objects);
    // False, reported, unless `object` (what `expr` gave) is a sampler or a texture.
    bool CheckObject(const ObjectRef& object, const Expr* expr);
    // Assigns the objects of an lvalue: a local, a parameter, a static global, parts of them.
    void WriteObjects(const Expr* target, const ObjectList& objects, SourceLocation where);
    void SetObjects(ObjectList* list, uint32_t born, uint32_t first, const ObjectList& objects,
                    SourceLocation where);
    // A declared global's (or entry parameter's) objects, appended to `objects`.
    void DeclareObjects(const std::string& name, const Type* type, SourceLocation where,
                        const ObjectOrigin& origin, ObjectList* objects);
    uint32_t AddSampler(const std::string& name, SourceLocation where, SamplerDim dim,
                        uint32_t count, int32_t explicit_register);
    std::string ObjectName(const ObjectRef& object) const;
    // Branches and loops: the object writes inside, merged when they end.
    ObjectRegion EnterObjectRegion();
    // The region's outcomes so far, its objects set back to how it found them.
    std::vector<ObjectOutcome> TakeObjectWrites(const ObjectRegion& region);
    // Leaves the region: each object as both outcomes agree, as a constant `test` chooses,
    // or else unresolved (chosen by the condition at `condition`).
    void MergeObjectWrites(const std::vector<ObjectOutcome>& first,
                           const std::vector<ObjectOutcome>& second, const ir::ConstantValue* test,
                           SourceLocation condition);
    // Leaves a loop's or a switch's region, where no object may change (`why` not).
    void LeaveFixedRegion(const ObjectRegion& region, const char* why);

    // ---- object_loops.cpp ----
    // Unrolls a loop whose counter indexes samplers or textures; false, with nothing
    // lowered that matters, when the loop is not one Windows unrolls so.
    bool UnrollForObjects(const ForStmt* loop);
    bool CounterIndexesObjects(const ForStmt* loop, const VarDecl* counter);
    // The counter after the step, when the step adds a constant.
    bool NextCount(const ForStmt* loop, const VarDecl* counter, RValue* value);

    // ---- calls_and_inlining.cpp ----
    RValue LowerCall(const CallExpr* call);
    const FunctionFacts& FactsOf(const FunctionDecl* function);
    // An lvalue to write (an assignment's left side, an out argument): its place and the
    // casts written around it, outermost first, through which it is read and written.
    struct Target {
        Place place;
        InlineVector<const Type*, 2> casts;
        const Type* object_type = nullptr;
    };
    Target LowerTarget(const Expr* argument);
    RValue ReadTarget(const Target& argument, const Type* parameter_type);
    void WriteTarget(const Target& argument, RValue value, SourceLocation where);

    // ---- call_templates.cpp ----
    const CallTemplate* FindCallTemplate(const FunctionDecl* function, const Frame& frame,
                                         size_t first_argument) const;
    void CopyCallTemplate(const CallTemplate& known, size_t first_argument, Frame* frame);
    CallTemplateMark MarkCallTemplate() const;
    // After the body is lowered: keeps it as a template when nothing but its arguments shaped it.
    void RecordCallTemplate(const FunctionDecl* function, const Frame& frame, size_t first_argument,
                            const CallTemplateMark& mark);
    // A node went in at `index` of `block`: the templates after it move along.
    void ShiftCallTemplates(const ir::Block* block, size_t index);
    // Whether the arguments' value parts are distinct runtime values no global holds.
    bool ArgumentsCopyable(size_t first_argument) const;

    // ---- statements.cpp ----
    void LowerStatement(const Stmt* stmt, bool tail);
    void LowerStatements(const std::vector<StmtPtr>& stmts, size_t first, bool tail,
                         bool case_list);
    void LowerList(const std::vector<StmtPtr>& stmts, size_t first, bool tail, bool case_list);
    void LowerBody(const Stmt* stmt, ir::Block* block, bool tail);
    void LowerDeclaration(const VarDecl* decl);
    void LowerIf(const IfStmt* stmt, bool tail, const std::vector<StmtPtr>* rest, size_t rest_first,
                 bool rest_into_else);
    void LowerLoop(const Stmt* stmt);
    void LowerReturn(const ReturnStmt* stmt, bool tail);
    void LowerBreak(const Stmt* stmt);
    // Resolves the exits pending since `mark` after a statement; returns the
    // condition under which the following statements still run, or kNoValue.
    ir::ValueId ResolvePending(size_t mark);
    uint32_t LazyFlag(uint32_t* flag, ir::Block* block, size_t index, const std::string& name);
    uint32_t UnrollCount(const Stmt* stmt);
    void AllowLoopCount(const Expr* condition);

    // ---- switch_statement.cpp ----
    void LowerSwitch(const SwitchStmt* stmt, bool tail);

    // ---- entry.cpp ----
    void LowerEntry(const FunctionDecl* entry);
    RValue InputValue(const Type* type, const std::string& semantic, SourceLocation where,
                      const std::string& what);
    ir::ValueId LoadInputRegister(ir::Input::Semantic semantic, uint32_t index, uint8_t width,
                                  SourceLocation where);
    void AddOutputs(const Type* type, const std::string& semantic, SourceLocation where,
                    const std::string& what, uint32_t first_part, std::vector<OutputLeaf>* leaves);
    void WriteEntryOutputs(const RValue* return_value);

    // ---- globals.cpp ----
    void DeclareGlobals(const std::vector<VarDecl*>& globals);
    Binding& DeclareStatic(const VarDecl* decl);
    // A sampler global or entry parameter: its ir sampler and binding.
    void DeclareSampler(const VarDecl* decl);
    // The objects of an object global (or of one that holds some), into its binding.
    void DeclareGlobalObjects(const VarDecl* decl, Binding* binding);
    // The ir uniform's index, or kNoVariable when the global reads as zero.
    uint32_t DeclareUniform(const VarDecl* decl, uint32_t order);

    // Shared state. The spill store comes first: it outlives every list the others hold.
    SpillStore spill_;
    ir::Program* program_;
    TypeTable* types_;
    Diagnostics* diagnostics_;
    IrBuilder b_;
    LayoutCache layouts_;
    FactsCache facts_;
    BindingTable bindings_;
    std::vector<Frame*> frames_;
    std::vector<CallArgument> call_arguments_;
    std::vector<Target> call_targets_;
    std::vector<BreakTarget> break_targets_;
    size_t break_base_ = 0;  // the targets from here on are the current function's
    std::vector<PendingExit> pending_;
    uint32_t loop_depth_ = 0;
    // Names read as a loop's bound, where an int in an integer register may stand.
    std::unordered_set<const NameExpr*> loop_counts_;
    std::vector<TextureObject> textures_;
    // Texture and sampler pairs sampled: (texture, its element, sampler, its element) to ir
    // sampler.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, uint32_t> paired_samplers_;
    std::vector<ObjectWrite> object_writes_;  // inside branches and loops, to merge after
    uint32_t branch_depth_ = 0;               // object regions around what is lowered
    uint32_t object_births_ = 0;              // bindings with objects made so far
    uint32_t object_events_ = 0;  // object writes and reads of mutable ones: no call templates
    ObjectList call_objects_;     // the objects the call just lowered returned
    // Functions that index samplers or textures by anything but a literal.
    std::unordered_map<const FunctionDecl*, bool> indexing_functions_;
    uint32_t nesting_ = 0;                     // statements, lists and inlined calls being lowered
    bool inlined_too_much_ = false;            // the program passed kMaxInlinedValues
    std::deque<CallTemplate> call_templates_;  // a deque: the indexes below point into it
    std::unordered_map<const FunctionDecl*, std::vector<CallTemplate*>> templates_of_function_;
    std::unordered_map<const ir::Block*, std::vector<CallTemplate*>> templates_in_block_;
    ir::ValueId global_values_end_ = 0;  // the values of globals are all below this
    uint32_t dynamic_stores_ = 0;  // stores through a dynamic index, checked for runtime indices
    bool in_case_list_ = false;
    ir::Block prologue_;  // initializers of statics
    ir::Block main_;
    // Entry outputs.
    std::vector<OutputLeaf> return_outputs_;
    std::vector<EntryOutParameter> out_parameters_;
    const std::map<const VarDecl*, SamplerDim>* sampler_dims_ = nullptr;
};

// Statements, statement lists and inlined calls nested deeper than this are
// refused rather than lowered recursively (the parser bounds expressions).
constexpr uint32_t kMaxNesting = 1024;
// Inlining every call can grow a small file without bound (each function calling the one
// before it twice); past this many values, far beyond any ps_3_0 program, calls are refused.
constexpr size_t kMaxInlinedValues = size_t{1} << 18;

}  // namespace hlsl::lower
