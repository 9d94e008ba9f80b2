// Reading shader source from disk with the checks that keep bad files (missing,
// empty, binary, huge, changing while read) from reaching the compiler.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/hlsl_compiler.h"

namespace stand_in {

constexpr size_t kMaxSourceBytes = 16u << 20;

struct SourceFile {
    bool ok = false;
    std::string text;    // a UTF-8 byte-order mark already removed
    Diagnostic problem;  // when !ok
};

// Checks text read from `path` (or handed over in memory): the same rules as
// ReadSourceFile after reading.
SourceFile CheckSourceText(const std::string& path, std::string text);

// Reads `path` afresh; a missing, unreadable, empty, oversized, NUL-holding or
// non-UTF-8 file, or one that keeps changing while it is read, is a failure with a
// message naming `path`.
SourceFile ReadSourceFile(const std::string& path);

// `name` as written in an #include of `includer`: relative to the includer's
// directory unless absolute.
std::string ResolveIncludePath(const std::string& includer, const std::string& name);

// `path` as a compile working in `directory` opens it.
std::string PathIn(const std::string& directory, const std::string& path);

// Every file a compile in `directory` read still holds the text it read, so
// its output is what compiling now would give.
bool InputsReadTheSame(const std::string& directory, const std::vector<SourceInput>& inputs);

}  // namespace stand_in
