#include "shader_compiler.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com_ref.h"
#include "d3dx9_api.h"

namespace conformance {

namespace {

// The host's flags: D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL.
constexpr DWORD kHostCompileFlags = 0x8400;
static_assert(kHostCompileFlags ==
              (D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL));

std::string BufferText(ID3DXBuffer* buffer) {
    if (!buffer || !buffer->GetBufferPointer()) return {};
    const char* text = static_cast<const char*>(buffer->GetBufferPointer());
    std::string copy(text, buffer->GetBufferSize());
    copy.erase(copy.find_last_not_of(std::string("\0 \n", 3)) + 1);
    return copy;
}

}  // namespace

ShaderCompiler::ShaderCompiler() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fxconform-XXXXXX").string();
    if (mkdtemp(pattern.data())) directory_ = pattern;
}

ShaderCompiler::~ShaderCompiler() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

CompiledShader ShaderCompiler::Compile(const std::string& name, const std::string& source) const {
    CompiledShader result;
    if (directory_.empty()) {
        result.messages = "cannot create a temporary directory for shader files";
        return result;
    }
    const std::string path = directory_ + "/" + name;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << source;
        if (!file) {
            result.messages = "cannot write " + path;
            return result;
        }
    }
    ComRef<ID3DXBuffer> code;
    ComRef<ID3DXBuffer> messages;
    const HRESULT compiled =
        D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", "ps_3_0",
                                   kHostCompileFlags, code.Receive(), messages.Receive(), nullptr);
    result.messages = BufferText(messages.get());
    // The messages name the file by its full path; the name alone reads better.
    for (size_t at; (at = result.messages.find(directory_ + "/")) != std::string::npos;)
        result.messages.erase(at, directory_.size() + 1);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    result.ok = compiled == S_OK && code && code->GetBufferPointer();
    if (result.ok) {
        const auto* words = static_cast<const DWORD*>(code->GetBufferPointer());
        result.code.assign(words, words + code->GetBufferSize() / sizeof(DWORD));
    }
    return result;
}

}  // namespace conformance
