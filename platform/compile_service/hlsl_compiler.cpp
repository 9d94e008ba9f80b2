// CompileHlslFile and CompileHlslSource over the compiler in compiler/: every
// file read with the checks the host has always made, the result packed as the
// blob CreatePixelShader reads.
#include "compile_service/hlsl_compiler.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "compile.h"
#include "compile_service/source_file.h"
#include "shader_blob.h"

namespace stand_in::compile_service {

namespace {

constexpr char kOpenFailure[] = "cannot open file: ";

// An included file passes the main file's checks; the preprocessor reports
// what is wrong with it at the #include.
bool ReadInclude(const std::string& path, std::string* text, std::string* problem) {
    SourceFile file = ReadSourceFile(path);
    if (!file.ok) {
        *problem = file.problem.text;
        if (problem->rfind(kOpenFailure, 0) == 0) problem->erase(0, sizeof kOpenFailure - 1);
        return false;
    }
    *text = std::move(file.text);
    return true;
}

// The process's compiles share one: the host asks for each entry point of a
// file in turn, and all but the first find the file preprocessed. A caller's own
// include interface compiles on the caller's thread, so compiles take turns at it.
struct SharedFrontEnds {
    std::mutex mutex;
    hlsl::FrontEndCache cache;
};

SharedFrontEnds& FrontEnds() {
    static SharedFrontEnds shared;
    return shared;
}

hlsl::IncludeHandler IncludeHandlerFor(const IncludeOpener& open) {
    if (!open) return hlsl::IncludeBeside(ReadInclude);
    return
        [&open](const hlsl::IncludeRequest& request, hlsl::SourceText* file, std::string* problem) {
            if (!open(std::string(request.including), std::string(request.name), request.system,
                      &file->path, &file->text, problem)) {
                return false;
            }
            SourceFile checked = CheckSourceText(std::move(file->text));
            if (!checked.ok) {
                *problem = checked.problem.text;
                return false;
            }
            file->text = std::move(checked.text);
            return true;
        };
}

VaryingInput::Base InputBase(hlsl::EmittedInput::Base base) {
    switch (base) {
        case hlsl::EmittedInput::Base::kInt: return VaryingInput::Base::kInt;
        case hlsl::EmittedInput::Base::kUint: return VaryingInput::Base::kUint;
        default: return VaryingInput::Base::kFloat;
    }
}

// The block holds registers c0..cN-1 as the device holds them, so the blob
// needs only their count.
std::vector<uint32_t> PackBlob(const hlsl::EmittedShader& shader) {
    ShaderBlob blob;
    blob.flags = (shader.writes_depth ? kShaderWritesDepth : 0u) |
                 (shader.may_discard ? kShaderMayDiscard : 0u) |
                 (shader.reads_position ? kShaderReadsPosition : 0u);
    blob.constant_registers = shader.constant_registers;
    TranslatedShader& translated = blob.shader;
    translated.glsl = shader.glsl;
    for (const hlsl::EmittedInput& input : shader.inputs)
        translated.inputs.push_back({input.location, InputBase(input.base), input.components});
    for (const hlsl::EmittedSampler& sampler : shader.samplers)
        translated.samplers.push_back({sampler.first, sampler.count});
    return PackShaderBlob(blob);
}

template <class Read>
CompileOutput Compile(const std::string& path, const std::string& entry, const std::string& profile,
                      const PreprocessorSettings& settings, Read read, bool main_is_file) {
    CompileOutput out;
    hlsl::CompileOptions options;
    options.entry = entry;
    options.profile = profile;
    for (const CompileMacro& define : settings.defines)
        options.defines.push_back({define.name, define.value});
    // A wrong profile is the first thing to fix: reported before the file is read.
    if (!hlsl::IsSupportedProfile(profile)) {
        out.messages = hlsl::Compile(path, std::string(), options, ReadInclude).messages;
        return out;
    }
    SourceFile source = read();
    if (!source.ok) {
        out.messages = FormatProblem(path, source.problem);
        return out;
    }
    SharedFrontEnds& front_ends = FrontEnds();
    const std::lock_guard<std::mutex> lock(front_ends.mutex);
    hlsl::CompileResult result =
        hlsl::Compile(path, std::move(source.text), options, IncludeHandlerFor(settings.include),
                      &front_ends.cache);
    out.messages = std::move(result.messages);
    for (size_t i = main_is_file ? 0 : 1; i < result.files.size(); ++i)
        out.inputs.push_back({result.files[i].path, std::move(result.files[i].text)});
    if (!result.ok) return out;
    out.blob = PackBlob(result.shader);
    out.ok = true;
    return out;
}

}  // namespace

bool ParseDefine(const std::string& text, CompileMacro* macro) {
    const size_t equals = text.find('=');
    if (equals == 0 || text.empty()) return false;
    macro->name = text.substr(0, equals);
    macro->value = equals == std::string::npos ? "1" : text.substr(equals + 1);
    return true;
}

CompileOutput CompileHlslFile(const std::string& path, const std::string& entry,
                              const std::string& profile, uint32_t /*flags*/,
                              const PreprocessorSettings& settings) {
    return Compile(
        path, entry, profile, settings, [&] { return ReadSourceFile(path); }, true);
}

CompileOutput CompileHlslSource(const std::string& path, std::string text, const std::string& entry,
                                const std::string& profile) {
    return Compile(
        path, entry, profile, {}, [&] { return CheckSourceText(std::move(text)); }, false);
}

}  // namespace stand_in::compile_service
