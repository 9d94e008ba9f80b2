// Stage 3: names, types, conversions, overloads, intrinsics and what the
// Windows compiler refuses, for the call tree of one entry point.
#pragma once

#include <map>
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
    // (k2D for tex1D and tex2D alike: the host binds 2D textures; kAny when
    // only texture methods or no call samples it). Arrays of samplers: their
    // elements' dimension.
    std::map<const VarDecl*, SamplerDim> sampler_dims;
    // The entry point's `uniform` parameters, in order: the application sets
    // them like uniform globals (is_uniform is set), placed after the globals.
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
AnalyzedShader Analyze(TranslationUnit* unit, const std::string& entry, TypeTable* types,
                       Diagnostics* diagnostics);

}  // namespace hlsl
