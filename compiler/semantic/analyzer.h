// Stage 3: names, types, conversions, overloads, intrinsics and what the
// Windows compiler refuses, for the call tree of one entry point.
#pragma once

#include <string>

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
};

// Fills the tree's sema fields; errors go to `diagnostics`.
AnalyzedShader Analyze(TranslationUnit* unit, const std::string& entry, TypeTable* types,
                       Diagnostics* diagnostics);

}  // namespace hlsl
