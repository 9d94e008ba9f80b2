// fxcompile FILE ENTRY [--glsl]: compiles a pixel shader as the host does
// (ps_3_0, the same file checks) and prints its messages as the host shows
// them; --glsl also prints the translation. Exits 1 when the compile fails.
#include <cstdio>
#include <cstring>
#include <string>

#include "d3dx9/hlsl_compiler.h"
#include "shader_blob.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: fxcompile FILE ENTRY [--glsl]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return Usage();
    const bool print_glsl = argc == 4 && std::strcmp(argv[3], "--glsl") == 0;
    if (argc == 4 && !print_glsl) return Usage();

    const stand_in::CompileOutput compiled =
        stand_in::CompileHlslFile(argv[1], argv[2], "ps_3_0", 0);
    std::fputs(compiled.messages.c_str(), stderr);
    if (!compiled.ok) return 1;
    if (print_glsl) {
        stand_in::ShaderBlob blob;
        std::string error;
        if (!stand_in::UnpackShaderBlob(compiled.blob.data(), &blob, &error)) {
            std::fprintf(stderr, "fxcompile: the compiled shader is malformed: %s\n",
                         error.c_str());
            return 1;
        }
        std::fputs(blob.shader.glsl.c_str(), stdout);
    }
    return 0;
}
