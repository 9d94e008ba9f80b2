// D3DXCompileShaderFromFileA and the buffers it hands out.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx9/compile_client.h"
#include "d3dx9_api.h"

namespace {

class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    std::atomic<ULONG> references_{1};
};

ID3DXBuffer* TextBuffer(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new Buffer(std::move(bytes));
}

ID3DXBuffer* WordBuffer(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * sizeof(uint32_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return new Buffer(std::move(bytes));
}

using stand_in::compile_service::CompileMacro;
using stand_in::compile_service::CompileOutput;

std::vector<CompileMacro> Macros(const D3DXMACRO* defines) {
    std::vector<CompileMacro> macros;
    for (; defines && defines->Name; ++defines)
        macros.push_back({defines->Name, defines->Definition ? defines->Definition : ""});
    return macros;
}

// The caller's include interface as the compile's include opener. Every file
// it opened stays open until the compile is done, so that a parent's data
// still means that file when its own #includes are opened.
class CallerIncludes {
public:
    explicit CallerIncludes(ID3DXInclude* include) : include_(include) {}
    ~CallerIncludes() {
        for (const Opened& file : opened_) include_->Close(file.data);
    }
    CallerIncludes(const CallerIncludes&) = delete;
    CallerIncludes& operator=(const CallerIncludes&) = delete;

    // Files opened here are named in messages as their #include names them.
    bool Open(const std::string& including, const std::string& name, bool system, std::string* path,
              std::string* text, std::string* problem) {
        LPCVOID parent = nullptr;
        for (const Opened& file : opened_)
            if (file.path == including) parent = file.data;
        LPCVOID data = nullptr;
        UINT bytes = 0;
        if (include_->Open(system ? D3DXINC_SYSTEM : D3DXINC_LOCAL, name.c_str(), parent, &data,
                           &bytes) != S_OK) {
            *problem = "the include interface could not open it";
            return false;
        }
        opened_.push_back({name, data});
        *path = name;
        text->assign(static_cast<const char*>(data), bytes);
        return true;
    }

private:
    struct Opened {
        std::string path;
        LPCVOID data;
    };

    ID3DXInclude* include_;
    std::vector<Opened> opened_;
};

}  // namespace

HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                          LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                                          LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable) {
    if (ppShader) *ppShader = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    if (ppConstantTable) *ppConstantTable = nullptr;
    if (!pSrcFile || !pFunctionName || !pProfile || !ppShader) {
        if (ppErrorMsgs) {
            *ppErrorMsgs = TextBuffer(
                "error: a file name, an entry point, a profile and an "
                "output buffer are required\n");
        }
        return D3DERR_INVALIDCALL;
    }
    CompileOutput compiled;
    if (pInclude) {
        CallerIncludes includes(pInclude);
        compiled = stand_in::compile_service::CompileHlslFile(
            pSrcFile, pFunctionName, pProfile, Flags,
            {Macros(pDefines),
             [&](const std::string& including, const std::string& name, bool system,
                 std::string* path, std::string* text, std::string* problem) {
                 return includes.Open(including, name, system, path, text, problem);
             }});
    } else {
        compiled = stand_in::d3dx9::CompileForHost(pSrcFile, pFunctionName, pProfile, Flags,
                                                   Macros(pDefines));
    }
    if (ppErrorMsgs && !compiled.messages.empty()) *ppErrorMsgs = TextBuffer(compiled.messages);
    if (!compiled.ok) return E_FAIL;
    *ppShader = WordBuffer(compiled.blob);
    return S_OK;
}
