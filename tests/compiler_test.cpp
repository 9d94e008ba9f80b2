// D3DXCompileShaderFromFileA over the stand-in compiler: messages, the blob,
// constant-register placement and #include, without a GPU.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "compile.h"
#include "d3dx9_api.h"
#include "host_fixture.h"
#include "shader_blob.h"

namespace {

constexpr DWORD kHostFlags = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;

// A fresh working directory, so that paths stay as short as the host passes
// them ("main.fx").
class CompilerTest : public ::testing::Test {
protected:
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    struct Result {
        HRESULT hr = E_FAIL;
        std::vector<uint32_t> blob;
        std::string messages;
        bool messages_terminated = true;
    };

    static Result Compile(const std::string& path, const std::string& entry = "main",
                          const std::string& profile = "ps_3_0") {
        Result result;
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
        ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
        result.hr =
            D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, entry.c_str(),
                                       profile.c_str(), kHostFlags, &code, &errors, nullptr);
        if (code) {
            const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
            result.blob.assign(words, words + code->GetBufferSize() / 4);
            code->Release();
        }
        if (errors) {
            const char* text = static_cast<const char*>(errors->GetBufferPointer());
            const DWORD size = errors->GetBufferSize();
            result.messages_terminated =
                size > 0 && text[size - 1] == '\0' && std::strlen(text) + 1 == size;
            result.messages = text;
            errors->Release();
        }
        return result;
    }

    fixture::WorkingDirectory directory_;
};

struct MessageCase {
    const char* name;
    const char* source;  // nullptr: main.fx is not written
    const char* entry;
    const char* expected_prefix;
};

class CompilerMessageTest : public CompilerTest,
                            public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CompilerMessageTest, FailsWithEditorMessage) {
    const MessageCase& c = GetParam();
    if (c.source)
        Write("main.fx",
              std::string(c.source, std::strlen(c.source) + (c.name == std::string("nul_byte"))));
    Write("inc.fxh", "float4 helper()\n{\n    return missing_thing;\n}\n");
    const Result result = Compile("main.fx", c.entry);
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_TRUE(result.blob.empty());
    EXPECT_TRUE(result.messages_terminated);
    EXPECT_EQ(result.messages.rfind(c.expected_prefix, 0), 0u) << result.messages;
    EXPECT_EQ(result.messages.back(), '\n');
    EXPECT_EQ(result.messages.find("compilation terminated"), std::string::npos);
    EXPECT_EQ(result.messages.find("No code generated"), std::string::npos);
}

const char kGoodShader[] =
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    return float4(uv, 0, 1);\n}\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, CompilerMessageTest,
    ::testing::Values(
        MessageCase{"syntax", "float4 main() : COLOR\n{\n    return 1 +;\n}\n", "main",
                    "main.fx(3,15): error: syntax error: expression expected\n"},
        MessageCase{"syntax_column_of_the_offending_token",
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25 1); }\n",
                    "main", "main.fx(1,69): error: syntax error: ) expected\n"},
        MessageCase{"stray_closing_brace", "float4 main() : COLOR\n{\n    return 1;\n}\n}\n",
                    "main", "main.fx(5,1): error: syntax error\n"},
        MessageCase{"undeclared", "float4 main() : COLOR\n{\n    return  foo;\n}\n", "main",
                    "main.fx(3,13): error: 'foo'"},
        MessageCase{"in_include",
                    "#include \"inc.fxh\"\nfloat4 main() : COLOR { return helper(); }\n", "main",
                    "inc.fxh(3,12): error: 'missing_thing'"},
        MessageCase{"missing_entry", kGoodShader, "ps_main_f",
                    "main.fx(1,1): error: entry point 'ps_main_f' not found\n"},
        MessageCase{"missing_file", nullptr, "main",
                    "main.fx(1,1): error: cannot open file: No such file or directory\n"},
        MessageCase{"empty", "", "main", "main.fx(1,1): error: file is empty\n"},
        MessageCase{"nul_byte", "float4 main() : COLOR\n{\n  return 1; }\n", "main",
                    "main.fx(4,1): error: NUL byte"},
        MessageCase{"invalid_utf8", "float4 main() : COLOR\n{ \xff return 1; }\n", "main",
                    "main.fx(2,3): error: invalid character in source"},
        MessageCase{"noise",
                    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n  return  noise(uv);\n}\n",
                    "main", "main.fx(3,11): error: noise is not available in pixel shaders\n"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, DirectoryIsRefused) {
    ASSERT_EQ(mkdir("main.fx", 0755), 0);
    const Result result = Compile("main.fx");
    EXPECT_EQ(result.hr, E_FAIL);
    EXPECT_EQ(result.messages, "main.fx(1,1): error: cannot open file: Is a directory\n");
}

TEST_F(CompilerTest, UnknownProfileIsRefused) {
    Write("main.fx", kGoodShader);
    const Result result = Compile("main.fx", "main", "vs_3_0");
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_EQ(result.messages,
              "main.fx(1,1): error: profile 'vs_3_0' is not supported; use ps_3_0\n");
}

TEST_F(CompilerTest, GoodShaderGivesValidBlob) {
    Write("main.fx", kGoodShader);
    const Result result = Compile("main.fx");
    ASSERT_EQ(result.hr, S_OK) << result.messages;
    EXPECT_EQ(result.messages, "");
    ASSERT_GE(result.blob.size(), 4u + 3u);
    const auto* header = reinterpret_cast<const stand_in::ShaderBlobHeader*>(result.blob.data());
    EXPECT_EQ(header->magic, stand_in::kShaderBlobMagic);
    EXPECT_EQ(header->total_words, result.blob.size());
    EXPECT_EQ(header->flags, 0u);               // neither depth nor discard
    EXPECT_EQ(header->constant_registers, 0u);  // no globals, no block
    // The GLSL the device draws with follows, with the input it reads.
    stand_in::ShaderBlob unpacked;
    std::string error;
    ASSERT_TRUE(stand_in::UnpackShaderBlob(result.blob.data(), &unpacked, &error)) << error;
    EXPECT_NE(unpacked.shader.glsl.find("void main()"), std::string::npos);
    ASSERT_EQ(unpacked.shader.inputs.size(), 1u);
    EXPECT_EQ(unpacked.shader.inputs[0].location, 0u);
    EXPECT_EQ(unpacked.shader.inputs[0].components, 2u);
    EXPECT_NE(unpacked.shader.glsl.find(stand_in::VaryingName(0)), std::string::npos);
}

// What the device decides without reading the GLSL: whether the shader shapes
// its depth, and how many registers its block takes.
TEST_F(CompilerTest, BlobHeaderCarriesDepthDiscardAndRegisters) {
    struct HeaderCase {
        const char* source;
        uint32_t flags;
        uint32_t registers;
    };
    const HeaderCase cases[] = {
        {"float4 a : register(c5);\nfloat4 main() : COLOR { return a; }\n", 0, 6},
        {"float4 main(float2 uv : TEXCOORD0) : COLOR\n{ clip(uv.x - 0.5); return 1; }\n",
         stand_in::kShaderMayDiscard, 0},
        {"struct Output { float4 colour : COLOR0; float depth : DEPTH; };\n"
         "Output main(float2 uv : TEXCOORD0)\n"
         "{ Output o; o.colour = 1; o.depth = uv.x; return o; }\n",
         stand_in::kShaderWritesDepth, 0},
    };
    for (const HeaderCase& c : cases) {
        Write("main.fx", c.source);
        const Result result = Compile("main.fx");
        ASSERT_EQ(result.hr, S_OK) << result.messages;
        stand_in::ShaderBlob unpacked;
        std::string error;
        ASSERT_TRUE(stand_in::UnpackShaderBlob(result.blob.data(), &unpacked, &error)) << error;
        EXPECT_EQ(unpacked.flags, c.flags) << c.source;
        EXPECT_EQ(unpacked.constant_registers, c.registers) << c.source;
    }
}

TEST_F(CompilerTest, ErrorBufferIsOptional) {
    Write("main.fx", "float4 main() : COLOR { return nope; }\n");
    ID3DXBuffer* code = nullptr;
    EXPECT_EQ(D3DXCompileShaderFromFileA("main.fx", nullptr, nullptr, "main", "ps_3_0", kHostFlags,
                                         &code, nullptr, nullptr),
              E_FAIL);
    EXPECT_EQ(code, nullptr);
}

TEST_F(CompilerTest, InitializerWarnsButCompiles) {
    Write("main.fx", "float scale = 2.0;\nfloat4 main() : COLOR { return scale; }\n");
    const Result result = Compile("main.fx");
    ASSERT_EQ(result.hr, S_OK) << result.messages;
    EXPECT_EQ(result.messages, "main.fx(1,7): warning: initializers of globals are not applied\n");
}

TEST_F(CompilerTest, IncludeResolvesRelativeToIncludingFile) {
    ASSERT_EQ(mkdir("lib", 0755), 0);
    Write("lib/outer.fxh", "#include \"inner.fxh\"\n");
    Write("lib/inner.fxh", "float4 tint() { return float4(1, 0, 0, 1); }\n");
    Write("main.fx", "#include \"lib/outer.fxh\"\nfloat4 main() : COLOR { return tint(); }\n");
    const Result result = Compile("main.fx");
    EXPECT_EQ(result.hr, S_OK) << result.messages;

    Write("lib/inner.fxh", "float4 tint()\n{\n    return bad;\n}\n");
    const Result failed = Compile("main.fx");
    EXPECT_EQ(failed.messages.rfind("lib/inner.fxh(3,12): error: 'bad'", 0), 0u) << failed.messages;
}

TEST_F(CompilerTest, MissingIncludeNamesTheFile) {
    Write("main.fx", "#include \"gone.fxh\"\nfloat4 main() : COLOR { return 1; }\n");
    const Result result = Compile("main.fx");
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_EQ(result.messages,
              "main.fx(1,1): error: cannot open include file 'gone.fxh': No such file or "
              "directory\n");
}

// Windows opens a file whatever the case of its name, and shaders written there
// rely on it; a name that exists as written is taken as written.
struct NameCase {
    const char* on_disk;
    const char* included;
    bool found;
};

class IncludeNameCaseTest : public CompilerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(IncludeNameCaseTest, FindsTheFileAsWindowsDoes) {
    ASSERT_EQ(mkdir("Lib", 0755), 0);
    Write(std::string("Lib/") + GetParam().on_disk, "float4 tint() { return 1; }\n");
    Write("main.fx", std::string("#include \"") + GetParam().included +
                         "\"\nfloat4 main() : COLOR { return tint(); }\n");
    const Result result = Compile("main.fx");
    EXPECT_EQ(result.hr == S_OK, GetParam().found) << result.messages;
}

INSTANTIATE_TEST_SUITE_P(Names, IncludeNameCaseTest,
                         ::testing::Values(NameCase{"scaling.inc", "Lib/scaling.inc", true},
                                           NameCase{"scaling.inc", "Lib/Scaling.inc", true},
                                           NameCase{"Scaling.INC", "lib/SCALING.inc", true},
                                           NameCase{"scaling.inc", "./LIB/../lib/scaling.inc",
                                                    true},
                                           NameCase{"scaling.inc", "Lib/scaling.in", false},
                                           NameCase{"scaling.inc", "Lib/scaling.incx", false}));

TEST_F(CompilerTest, ExactNameWinsOverOtherCases) {
    Write("common.fxh", "float4 tint() { return 1; }\n");
    Write("Common.fxh", "float4 tint() { return broken; }\n");
    Write("main.fx", "#include \"Common.fxh\"\nfloat4 main() : COLOR { return tint(); }\n");
    EXPECT_TRUE(FAILED(Compile("main.fx").hr));
    Write("main.fx", "#include \"COMMON.FXH\"\nfloat4 main() : COLOR { return tint(); }\n");
    // Of two matches the least in byte order: "Common.fxh" sorts before "common.fxh".
    EXPECT_TRUE(FAILED(Compile("main.fx").hr));
    Write("main.fx", "#include \"common.fxh\"\nfloat4 main() : COLOR { return tint(); }\n");
    EXPECT_EQ(Compile("main.fx").hr, S_OK);
}

TEST_F(CompilerTest, FileIsReadAfreshOnEveryCall) {
    Write("main.fx", "float4 main() : COLOR { return oops; }\n");
    EXPECT_TRUE(FAILED(Compile("main.fx").hr));
    Write("main.fx", kGoodShader);
    EXPECT_EQ(Compile("main.fx").hr, S_OK);
}

// The sampler register each texture read of the blob's GLSL uses, in the order they appear.
std::vector<uint32_t> SampledRegisters(const std::vector<uint32_t>& blob) {
    stand_in::ShaderBlob unpacked;
    std::string error;
    EXPECT_TRUE(stand_in::UnpackShaderBlob(blob.data(), &unpacked, &error)) << error;
    std::vector<uint32_t> registers;
    const std::string read = "texture(fx_sampler_";
    for (size_t at = unpacked.shader.glsl.find(read); at != std::string::npos;
         at = unpacked.shader.glsl.find(read, at + 1))
        registers.push_back(std::stoul(unpacked.shader.glsl.substr(at + read.size())));
    return registers;
}

TEST_F(CompilerTest, SamplersTakeTheirRegistersAsBindings) {
    Write("main.fx",
          "sampler2D s;\nsampler2D unused;\nsampler2D t : register(s0);\nsampler2D u;\n"
          "float4 main(float2 uv : TEXCOORD0) : COLOR\n"
          "{ return tex2D(s, uv) + tex2D(t, uv) + tex2D(u, uv); }\n");
    const Result result = Compile("main.fx");
    ASSERT_EQ(result.hr, S_OK) << result.messages;
    // The reads keep the source's order: s, t, u.
    EXPECT_EQ(SampledRegisters(result.blob), (std::vector<uint32_t>{1, 0, 2}));
}

struct PlacementCase {
    const char* name;
    const char* globals;
    const char* body;  // returns a float4
    std::vector<std::pair<uint32_t, uint32_t>>
        registers;  // (first, count) per used global, declaration order
};

class ConstantPlacementTest : public CompilerTest,
                              public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ConstantPlacementTest, MatchesWindowsPlacement) {
    const PlacementCase& c = GetParam();
    Write("main.fx",
          std::string(c.globals) + "\nfloat4 main() : COLOR\n{\n    return " + c.body + ";\n}\n");
    const Result result = Compile("main.fx");
    ASSERT_EQ(result.hr, S_OK) << result.messages;
    // The blob carries only the register count; the placement is the compiler's.
    std::ifstream file("main.fx", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    hlsl::CompileOptions options;
    options.entry = "main";
    const hlsl::CompileResult compiled =
        hlsl::Compile("main.fx", text, options,
                      [](const std::string&, std::string*, std::string*) { return false; });
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    uint32_t end = 0;
    for (const hlsl::EmittedConstant& constant : compiled.shader.constants) {
        placed.emplace_back(constant.first_register, constant.register_count);
        end = std::max(end, constant.first_register + constant.register_count);
    }
    EXPECT_EQ(placed, c.registers);
    // The block reaches every used register, as the device holds them.
    const auto* header = reinterpret_cast<const stand_in::ShaderBlobHeader*>(result.blob.data());
    EXPECT_GE(header->constant_registers, end);
    EXPECT_EQ(header->constant_registers, compiled.shader.constant_registers);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, ConstantPlacementTest,
    ::testing::Values(
        PlacementCase{"explicit", "float4 a; float4 b : register(c0);", "a + b", {{1, 1}, {0, 1}}},
        PlacementCase{"by_size", "float4 a; float4 b[3];", "a + b[2]", {{3, 1}, {0, 3}}},
        PlacementCase{"ties_in_declaration_order",
                      "float4x3 zzz; float4x3 aaa;",
                      "float4(aaa[0].z, zzz[0].z, 0, 0)",
                      {{0, 3}, {3, 3}}},
        PlacementCase{"unused_takes_none", "float4 unused; float4 b;", "b", {{0, 1}}},
        PlacementCase{
            "partial_array", "float2 zzz[2], aaa[4];", "float4(aaa[1], zzz[1])", {{0, 2}, {2, 2}}},
        PlacementCase{
            "dynamic_index_takes_all", "float idx; float4 a[5];", "a[idx]", {{5, 1}, {0, 5}}},
        PlacementCase{"column_major_by_column",
                      "float4x2 a; float4x2 b;",
                      "float4(a[0].x, a[1].x, a[2].x, b[0].y)",
                      {{2, 1}, {0, 2}}},
        PlacementCase{"row_major_by_row",
                      "row_major float2x2 m1; column_major float2x2 m2;",
                      "float4(m1[0], m2[0])",
                      {{2, 1}, {0, 2}}},
        PlacementCase{"reservation_takes_whole_variable",
                      "float a[4] : register(c1); float b[4];",
                      "float4(a[0], b[1], 0, 0)",
                      {{1, 1}, {5, 2}}},
        PlacementCase{"unused_reservation_still_reserves",
                      "float unused[2] : register(c2); float size3[3]; float size2[2];",
                      "float4(size3[2], size2[1], 0, 0)",
                      {{4, 3}, {0, 2}}},
        PlacementCase{"struct_members_per_register",
                      "struct apple { float2 a; float3x2 b; float4 c[2]; }; apple zzz, hhh, aaa;",
                      "float4(zzz.c[0].x, hhh.b[1].x, aaa.a)",
                      {{0, 4}, {4, 2}, {6, 1}}},
        PlacementCase{"overlap_with_one_used",
                      "float4 a : register(c3); float4 b : register(c3);",
                      "b",
                      {{3, 1}}},
        PlacementCase{"used_sizes_do_not_overlap",
                      "float4 a[2] : register(c3); float4 b : register(c4);",
                      "a[0] + b",
                      {{3, 1}, {4, 1}}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CompilerTest, OverlappingUsedReservationsFail) {
    Write("main.fx",
          "float a : register(c0);\nfloat b : register(c0);\n"
          "float4 main() : COLOR { return a + b; }\n");
    const Result result = Compile("main.fx");
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_EQ(result.messages, "main.fx(2,7): error: register c0 used by both 'a' and 'b'\n");
}

TEST_F(CompilerTest, BufferIsReferenceCounted) {
    Write("main.fx", kGoodShader);
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXCompileShaderFromFileA("main.fx", nullptr, nullptr, "main", "ps_3_0", kHostFlags,
                                         &code, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(code->AddRef(), 2u);
    EXPECT_EQ(code->Release(), 1u);
    EXPECT_EQ(code->Release(), 0u);
}

}  // namespace
