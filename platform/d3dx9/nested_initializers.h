// `float4 v = {1, {2, {3}}, 4};`: HLSL flattens every brace of an initializer
// list; glslang reads the inner braces as nested values and gets the
// components wrong. For a scalar, vector or matrix the inner braces carry no
// meaning, so they can go.
#pragma once

#include <vector>

#include "d3dx9/source_scan.h"

namespace stand_in {

// Indices of the inner braces of such initializers, safe to blank out.
std::vector<size_t> RedundantInitializerBraces(const std::vector<SourceToken>& tokens);

}  // namespace stand_in
