// Reading shader source from disk with the checks that keep bad files (missing,
// empty, binary, huge, changing while read) from reaching the compiler.
#pragma once

#include <string>

#include "d3dx9/compile_messages.h"

namespace stand_in {

constexpr size_t kMaxSourceBytes = 16u << 20;

struct SourceFile {
    bool ok = false;
    std::string text;     // a UTF-8 byte-order mark already removed
    Diagnostic problem;   // when !ok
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

}  // namespace stand_in
