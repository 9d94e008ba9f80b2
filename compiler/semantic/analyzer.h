// Stage 3: names, types, conversions, overloads, intrinsics and what the
// Windows compiler refuses, for the call tree of one entry point.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "semantic/types.h"
#include "syntax/ast.h"

namespace hlsl {

struct AnalyzedShader {
    FunctionDecl* entry = nullptr;  // the definition; nullptr after an error naming the entry
    // Globals in declaration order (uniforms, statics, samplers), as the tree holds them.
    std::vector<VarDecl*> globals;
    // #pragma pack_matrix(row_major) was in force for each matrix is already in
    // the types; nothing else to carry.

    // The dimension each used sampler global is sampled with: a typed
    // sampler's own, a plain `sampler`'s from the tex* calls that use it
    // (only k1D or k2D: a plain sampler with tex3D or texCUBE is refused;
    // kAny when no tex* call samples it). Arrays of samplers: their elements'.
    std::map<const VarDecl*, SamplerDim> sampler_dims;
    // The entry point's `uniform` parameters, in order: the application sets
    // them like uniform globals (is_uniform is set; is_used when read).
    std::vector<VarDecl*> uniform_parameters;
    // The definitions the entry point's call tree reaches, every callee before
    // its callers; the entry point is last.
    std::vector<FunctionDecl*> functions;
};

// Fills the tree's sema fields; errors go to `diagnostics`.
//
// Beyond ast.h's comments, lowering can rely on:
// - A CallExpr with fewer arguments than its function's parameters takes the
//   rest from those parameters' initializers, already converted to their types.
// - A CallExpr to a user function names the definition, never a prototype.
// - An explicit CastExpr of an lvalue between numeric types of the same
//   component count is an lvalue (an out argument written through the cast).
// - A global `NULL` initializer of an object is dropped (objects start empty).
// - A recursive call of a void function that does nothing (writes no global
//   or out parameter, never discards or clips, nor do its callees) is a whole
//   statement that sema replaces by the literal `0`, as Windows drops such
//   calls; any other recursion is refused.
// - Conditions (if, loops, ?: with a scalar condition) are bool; a switch
//   selector and every index are int.
AnalyzedShader Analyze(TranslationUnit* unit, const std::string& entry, TypeTable* types,
                       Diagnostics* diagnostics);

namespace semantic {
class Analysis;
}

// The same in two steps, for several entry points of one unit: what does not
// depend on the entry point is analysed once, on construction (its messages to
// `diagnostics`), and the tree then serves each entry in turn.
class UnitAnalysis {
public:
    UnitAnalysis(TranslationUnit* unit, TypeTable* types, Diagnostics* diagnostics);
    ~UnitAnalysis();
    UnitAnalysis(const UnitAnalysis&) = delete;
    UnitAnalysis& operator=(const UnitAnalysis&) = delete;

    AnalyzedShader ForEntry(const std::string& entry, Diagnostics* diagnostics);
    // False once an entry's analysis changed the tree for itself (it drops
    // calls that recurse through functions doing nothing).
    bool ServesAnotherEntry() const;

private:
    std::unique_ptr<semantic::Analysis> analysis_;
};

}  // namespace hlsl
