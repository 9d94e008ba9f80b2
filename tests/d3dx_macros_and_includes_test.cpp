// D3DXCompileShaderFromFileA's macro array (through the compile worker) and
// include interface (in the caller's process): what reaches the preprocessor,
// and what the include interface is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "d3dx9_api.h"
#include "host_fixture.h"
#include "shader_blob.h"
#include "shader_compile.h"

namespace {

constexpr DWORD kHostFlags = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;

struct Compiled {
    HRESULT hr = E_FAIL;
    std::string glsl;
    std::string messages;
};

Compiled Compile(const D3DXMACRO* defines, ID3DXInclude* include) {
    const fixture::CompiledShader compiled =
        fixture::CompileShaderFile("main.fx", "main", kHostFlags, defines, include);
    Compiled out;
    out.hr = compiled.hr;
    out.messages = compiled.messages;
    stand_in::ShaderBlob blob;
    std::string problem;
    if (!compiled.code.empty() &&
        stand_in::UnpackShaderBlob(compiled.code.data(), &blob, &problem)) {
        out.glsl = blob.shader.glsl;
    }
    return out;
}

// Files held in memory; records every Open and Close.
class MemoryIncludes final : public ID3DXInclude {
public:
    explicit MemoryIncludes(std::map<std::string, std::string> files) : files_(std::move(files)) {}

    struct Opened {
        D3DXINCLUDE_TYPE type;
        std::string name;
        std::string parent;  // the name the parent data was opened as; "" for none
    };

    HRESULT WINAPI Open(D3DXINCLUDE_TYPE type, LPCSTR name, LPCVOID parent, LPCVOID* data,
                        UINT* bytes) override {
        std::string parent_name;
        for (const auto& [opened_name, text] : files_)
            if (parent == text.data()) parent_name = opened_name;
        opened.push_back({type, name, parent_name});
        const auto found = files_.find(name);
        if (found == files_.end()) return E_FAIL;
        *data = found->second.data();
        *bytes = static_cast<UINT>(found->second.size());
        ++open_now;
        return S_OK;
    }
    HRESULT WINAPI Close(LPCVOID) override {
        --open_now;
        return S_OK;
    }

    std::vector<Opened> opened;
    int open_now = 0;

private:
    std::map<std::string, std::string> files_;
};

class D3dxMacrosAndIncludesTest : public ::testing::Test {
protected:
    void Write(const std::string& text) { directory_.Write("main.fx", text); }

private:
    fixture::WorkingDirectory directory_;
};

TEST_F(D3dxMacrosAndIncludesTest, MacroArrayReachesThePreprocessor) {
    Write(
        "#if GAIN != 3\n#error GAIN is not 3\n#endif\n"
        "float4 main(float2 uv : TEXCOORD0) : COLOR { return SCALE(uv.xyxy); }\n");
    const D3DXMACRO defines[] = {{"GAIN", "3"}, {"SCALE(v)", "((v) * 0.375)"}, {nullptr, nullptr}};
    const Compiled with = Compile(defines, nullptr);
    ASSERT_EQ(with.hr, S_OK) << with.messages;
    EXPECT_NE(with.glsl.find("0.375"), std::string::npos) << with.glsl;

    // No array, and an empty one, define nothing; a null definition is empty.
    EXPECT_NE(Compile(nullptr, nullptr).messages.find("GAIN is not 3"), std::string::npos);
    const D3DXMACRO none[] = {{nullptr, nullptr}};
    EXPECT_NE(Compile(none, nullptr).messages.find("GAIN is not 3"), std::string::npos);
    const D3DXMACRO empty_gain[] = {{"GAIN", nullptr}, {"SCALE(v)", "v"}, {nullptr, nullptr}};
    EXPECT_EQ(Compile(empty_gain, nullptr).hr, E_FAIL);
}

TEST_F(D3dxMacrosAndIncludesTest, IncludeInterfaceOpensEveryIncludeWithItsParent) {
    Write(
        "#include \"outer.h\"\n"
        "float4 main(float2 uv : TEXCOORD0) : COLOR { return TINT; }\n");
    MemoryIncludes includes({{"outer.h", "#include <inner.h>\n"},
                             {"inner.h", "#define TINT float4(0.625, 0, 0, 1)\n"}});
    const Compiled compiled = Compile(nullptr, &includes);
    ASSERT_EQ(compiled.hr, S_OK) << compiled.messages;
    EXPECT_NE(compiled.glsl.find("0.625"), std::string::npos) << compiled.glsl;
    ASSERT_EQ(includes.opened.size(), 2u);
    EXPECT_EQ(includes.opened[0].type, D3DXINC_LOCAL);
    EXPECT_EQ(includes.opened[0].name, "outer.h");
    EXPECT_EQ(includes.opened[0].parent, "");
    EXPECT_EQ(includes.opened[1].type, D3DXINC_SYSTEM);
    EXPECT_EQ(includes.opened[1].name, "inner.h");
    EXPECT_EQ(includes.opened[1].parent, "outer.h");
    EXPECT_EQ(includes.open_now, 0);
}

TEST_F(D3dxMacrosAndIncludesTest, IncludeInterfaceFailuresAndBadTextAreErrorsAtTheInclude) {
    Write("float4 main(float2 uv : TEXCOORD0) : COLOR { return 0; }\n#include \"gone.h\"\n");
    MemoryIncludes includes(
        std::map<std::string, std::string>{{"bad.h", std::string("float x;\0", 9)}});
    const Compiled gone = Compile(nullptr, &includes);
    EXPECT_EQ(gone.hr, E_FAIL);
    EXPECT_EQ(gone.messages,
              "main.fx(2,1): error: cannot open include file 'gone.h': the include interface "
              "could not open it\n");

    // Text from the interface gets the checks a file read from disk gets.
    Write("#include \"bad.h\"\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return 0; }\n");
    const Compiled bad = Compile(nullptr, &includes);
    EXPECT_EQ(bad.hr, E_FAIL);
    EXPECT_NE(bad.messages.find("NUL byte"), std::string::npos) << bad.messages;
    EXPECT_EQ(includes.open_now, 0);
}

TEST_F(D3dxMacrosAndIncludesTest, MacrosWorkWithTheIncludeInterfaceToo) {
    Write("#include \"tint.h\"\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return TINT; }\n");
    MemoryIncludes includes(
        std::map<std::string, std::string>{{"tint.h", "#define TINT float4(LEVEL, 0, 0, 1)\n"}});
    const D3DXMACRO defines[] = {{"LEVEL", "0.8125"}, {nullptr, nullptr}};
    const Compiled compiled = Compile(defines, &includes);
    ASSERT_EQ(compiled.hr, S_OK) << compiled.messages;
    EXPECT_NE(compiled.glsl.find("0.8125"), std::string::npos) << compiled.glsl;
}

}  // namespace
