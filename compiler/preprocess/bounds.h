// Limits that keep hostile input from hanging the compile or exhausting
// memory; real shaders stay far below every one of them.
#pragma once

#include <cstddef>

namespace hlsl::preprocess {

constexpr size_t kMaxIncludeDepth = 32;
constexpr size_t kMaxIncludes = 1024;                 // #include operations in one compile
constexpr size_t kMaxSourceBytes = size_t{64} << 20;  // all includes together, repeats too
constexpr size_t kMaxOutputTokens = 2'000'000;
constexpr size_t kMaxOutputBytes = size_t{64} << 20;   // text of the output tokens
constexpr size_t kMaxExpansionWork = 4'000'000;        // tokens pushed by macro expansion
constexpr size_t kMaxCreatedBytes = size_t{16} << 20;  // text made by #, ## and builtins
constexpr size_t kMaxContextDepth = 4096;              // macro expansions nested in rescans
constexpr size_t kMaxArgumentNesting = 128;            // F(F(F(...))) argument pre-expansion
constexpr size_t kMaxExpressionDepth = 256;            // #if ((((...)))) and !!!!...
constexpr size_t kMaxErrors = 100;
constexpr size_t kMaxWarnings = 100;

}  // namespace hlsl::preprocess
