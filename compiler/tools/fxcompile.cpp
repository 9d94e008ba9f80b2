// fxcompile [options] FILE ENTRY: compiles a pixel shader as the host does
// (ps_3_0, the same file checks) and prints its messages as the host shows
// them; --glsl also prints the translation. Exits 1 when the compile fails,
// 2 on a command line it cannot use.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "d3dx9/hlsl_compiler.h"
#include "d3dx9/path_case.h"
#include "d3dx9/source_file.h"
#include "preprocess/include_path.h"
#include "shader_blob.h"

namespace {

// fxc's /I: beside the including file first, then each directory in turn; the
// first file that exists is the one read, with the checks every file gets.
stand_in::IncludeOpener SearchIncludes(const std::vector<std::string>& directories) {
    return [&directories](const std::string& including, const std::string& name, bool /*system*/,
                          std::string* path, std::string* text, std::string* problem) {
        std::vector<std::string> candidates{hlsl::ResolveInclude(including, name)};
        for (const std::string& directory : directories)
            candidates.push_back(hlsl::ResolveInclude(directory + "/", name));
        for (const std::string& candidate : candidates) {
            // Found as Windows finds it, whatever the case of the name.
            if (!stand_in::FindIgnoringCase(candidate)) continue;
            stand_in::SourceFile file = stand_in::ReadSourceFile(candidate);
            if (!file.ok) {
                *problem = file.problem.text;
                return false;
            }
            *path = candidate;
            *text = std::move(file.text);
            return true;
        }
        *problem = "not found beside the including file nor in the -I directories";
        return false;
    };
}

int PrintGlsl(const std::vector<uint32_t>& words) {
    stand_in::ShaderBlob blob;
    std::string error;
    if (!stand_in::UnpackShaderBlob(words.data(), &blob, &error)) {
        std::fprintf(stderr, "fxcompile: the compiled shader is malformed: %s\n", error.c_str());
        return 1;
    }
    std::fputs(blob.shader.glsl.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fxcompile::CommandLine line;
    std::string problem;
    if (!fxcompile::ParseCommandLine({argv + 1, argv + argc}, &line, &problem)) {
        std::fprintf(stderr, "fxcompile: %s\n%s", problem.c_str(), fxcompile::Usage());
        return 2;
    }
    if (line.help) {
        std::fputs(fxcompile::Usage(), stdout);
        return 0;
    }
    stand_in::PreprocessorSettings settings;
    settings.defines = line.defines;
    if (!line.include_directories.empty())
        settings.include = SearchIncludes(line.include_directories);
    const stand_in::CompileOutput compiled =
        stand_in::CompileHlslFile(line.file, line.entry, "ps_3_0", 0, settings);
    std::fputs(compiled.messages.c_str(), stderr);
    if (!compiled.ok) return 1;
    return line.print_glsl ? PrintGlsl(compiled.blob) : 0;
}
