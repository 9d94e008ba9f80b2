// fxcompile [options] FILE ENTRY: compiles a pixel shader as the host does
// (ps_3_0, the same file checks) and prints its messages as the host shows
// them; --glsl also prints the translation, --ir-after=PASS the intermediate
// form after a pass. Exits 1 when the compile fails, 2 on a command line it
// cannot use.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "compile.h"
#include "compile_service/hlsl_compiler.h"
#include "compile_service/path_case.h"
#include "compile_service/source_file.h"
#include "fxhost_version.h"
#include "ir/ir_printer.h"
#include "optimize/passes.h"
#include "preprocess/include_path.h"
#include "shader_blob.h"

namespace {

// fxc's /I: beside the including file first, then each directory in turn; the
// first file that exists is the one read, with the checks every file gets.
stand_in::compile_service::IncludeOpener SearchIncludes(
    const std::vector<std::string>& directories) {
    return [&directories](const std::string& including, const std::string& name, bool /*system*/,
                          std::string* path, std::string* text, std::string* problem) {
        std::vector<std::string> candidates{hlsl::ResolveInclude(including, name)};
        for (const std::string& directory : directories)
            candidates.push_back(hlsl::ResolveInclude(directory + "/", name));
        for (const std::string& candidate : candidates) {
            // Found as Windows finds it, whatever the case of the name.
            if (!stand_in::compile_service::FindIgnoringCase(candidate)) continue;
            stand_in::compile_service::SourceFile file =
                stand_in::compile_service::ReadSourceFile(candidate);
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

// The compiler itself rather than the D3DX entry, which has no way to watch its passes: the
// same files read with the same checks, the intermediate form printed after each run of the
// pass asked for.
int CompileShowingIr(const fxcompile::CommandLine& line) {
    stand_in::compile_service::SourceFile source =
        stand_in::compile_service::ReadSourceFile(line.file);
    if (!source.ok) {
        std::fputs(stand_in::compile_service::FormatProblem(line.file, source.problem).c_str(),
                   stderr);
        return 1;
    }
    hlsl::CompileOptions options;
    options.entry = line.entry;
    for (const stand_in::compile_service::CompileMacro& define : line.defines)
        options.defines.push_back({define.name, define.value});
    int runs = 0;
    options.after_pass = [&](std::string_view pass, const hlsl::ir::Program& program) {
        if (pass != line.ir_after) return;
        std::printf("# after %s, run %d\n%s", line.ir_after.c_str(), ++runs,
                    hlsl::ir::PrintProgram(program).c_str());
    };
    const stand_in::compile_service::IncludeOpener open = SearchIncludes(line.include_directories);
    const hlsl::IncludeHandler include = [&open](const hlsl::IncludeRequest& request,
                                                 hlsl::SourceText* file, std::string* problem) {
        return open(std::string(request.including), std::string(request.name), request.system,
                    &file->path, &file->text, problem);
    };
    const hlsl::CompileResult result =
        hlsl::Compile(line.file, std::move(source.text), options, include);
    std::fputs(result.messages.c_str(), stderr);
    if (!result.ok) return 1;
    if (line.print_glsl) std::fputs(result.shader.glsl.c_str(), stdout);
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
    if (line.version) {
        std::puts("fxcompile " FXHOST_VERSION);
        return 0;
    }
    if (line.list_passes) {
        for (const hlsl::optimize::Pass& pass : hlsl::optimize::Passes())
            std::printf("%.*s\n", static_cast<int>(pass.name.size()), pass.name.data());
        return 0;
    }
    if (!line.ir_after.empty()) return CompileShowingIr(line);
    stand_in::compile_service::PreprocessorSettings settings;
    settings.defines = line.defines;
    if (!line.include_directories.empty())
        settings.include = SearchIncludes(line.include_directories);
    const stand_in::compile_service::CompileOutput compiled =
        stand_in::compile_service::CompileHlslFile(line.file, line.entry, "ps_3_0", 0, settings);
    std::fputs(compiled.messages.c_str(), stderr);
    if (!compiled.ok) return 1;
    return line.print_glsl ? PrintGlsl(compiled.blob) : 0;
}
