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
            *ppErrorMsgs = TextBuffer("error: a file name, an entry point, a profile and an "
                                      "output buffer are required\n");
        }
        return D3DERR_INVALIDCALL;
    }
    // Macros and custom includers are not used by the host; #include reads files.
    const stand_in::CompileOutput compiled =
        stand_in::CompileHlslFileInWorker(pSrcFile, pFunctionName, pProfile, Flags);
    if (ppErrorMsgs && !compiled.messages.empty()) *ppErrorMsgs = TextBuffer(compiled.messages);
    if (!compiled.ok) return E_FAIL;
    *ppShader = WordBuffer(compiled.blob);
    return S_OK;
}
