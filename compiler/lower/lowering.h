// Stage 4: the analysed tree of one entry point to the intermediate form:
// every call inlined, structs and matrices taken apart, initializers flattened.
#pragma once

#include "diagnostics.h"
#include "ir/ir.h"
#include "semantic/analyzer.h"

namespace hlsl {

ir::Program Lower(const AnalyzedShader& shader, TypeTable* types, Diagnostics* diagnostics);

}  // namespace hlsl
