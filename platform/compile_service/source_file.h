// Reading shader source from disk with the checks that keep bad files (missing,
// empty, binary, huge, changing while read) from reaching the compiler.
#pragma once

#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"
#include "diagnostics.h"

namespace stand_in::compile_service {

constexpr size_t kMaxSourceBytes = 16u << 20;

struct SourceFile {
    bool ok = false;
    std::string text;          // a UTF-8 byte-order mark already removed
    hlsl::Diagnostic problem;  // when !ok; file 0 is the file read
};

// `problem` as the compiler's messages give it, naming `path`.
std::string FormatProblem(const std::string& path, const hlsl::Diagnostic& problem);
// An error about the whole file, at its start.
std::string FileError(const std::string& path, const std::string& reason);

// Checks text read from a file (or handed over in memory): the same rules as
// ReadSourceFile after reading.
SourceFile CheckSourceText(std::string text);

// Reads `path` afresh; a missing, unreadable, empty, oversized or NUL-holding
// file, or one that keeps changing while it is read, is a failure.
SourceFile ReadSourceFile(const std::string& path);

// `path` as a compile working in `directory` opens it.
std::string PathIn(const std::string& directory, const std::string& path);

// Every file a compile in `directory` read still holds the text it read, so
// its output is what compiling now would give.
bool InputsReadTheSame(const std::string& directory, const std::vector<SourceInput>& inputs);

}  // namespace stand_in::compile_service
