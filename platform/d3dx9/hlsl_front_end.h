// glslang's HLSL front end: HLSL text to SPIR-V, with what the later passes
// need from its syntax tree (the globals and samplers as declared).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/hlsl_compiler.h"

namespace stand_in {

// A member of the "$Global" uniform block, in declaration order.
struct GlobalDeclaration {
    std::string name;
    bool is_integer = false;  // int, uint or bool: held in float registers, converted
    bool is_bool = false;
    bool in_integer_register = false;  // register(iN) or register(bN): no c register
    std::optional<uint32_t> explicit_register;  // register(cN)
    bool has_initializer = false;
    SourceLocation where;
};

struct SamplerDeclaration {
    std::string name;
    std::optional<uint32_t> explicit_register;  // register(sN)
    SourceLocation where;
};

struct FrontEndOutput {
    bool ok = false;
    std::vector<uint32_t> spirv;
    std::vector<Diagnostic> diagnostics;
    std::vector<GlobalDeclaration> globals;
    std::vector<SamplerDeclaration> samplers;  // declaration order
    std::vector<SourceInput> included_files;   // in the order first included
};

// `source` is the already-read text of `path`; #include reads files relative
// to the including file.
FrontEndOutput RunHlslFrontEnd(const std::string& path, const std::string& source,
                               const std::string& entry);

}  // namespace stand_in
