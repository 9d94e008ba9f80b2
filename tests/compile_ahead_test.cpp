// The compile worker compiles a shader again as soon as one of its files is
// saved, so that F5 finds the answer ready: whatever the timing, the answer
// is the one a compile at the time of the request gives, and a background
// compile that crashes never costs the host its worker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "d3dx9/hlsl_compiler.h"
#include "d3dx9_api.h"
#include "host_fixture.h"
#include "shader_compile.h"
#include "stand_in_testing.h"

namespace {

constexpr DWORD kHostFlags = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;
// Far more than a background compile of these shaders takes, even on a busy
// machine.
constexpr auto kAfterSave = std::chrono::milliseconds(250);
constexpr int kAttempts = 8;

fixture::CompiledShader Compile(const char* entry) {
    return fixture::CompileShaderFile("main.fx", entry, kHostFlags);
}

// What compiling the files as they are now gives, in this process.
std::vector<uint32_t> FreshCode(const char* entry) {
    return stand_in::CompileHlslFile("main.fx", entry, "ps_3_0", kHostFlags).blob;
}

// `entry` compiled as the host does: the answer, messages included, must be
// what compiling the files as they are now gives.
void ExpectCompiledAsTheFilesAreNow(const char* entry) {
    const fixture::CompiledShader compiled = Compile(entry);
    const stand_in::CompileOutput fresh =
        stand_in::CompileHlslFile("main.fx", entry, "ps_3_0", kHostFlags);
    EXPECT_EQ(compiled.hr, fresh.ok ? S_OK : E_FAIL) << entry;
    EXPECT_TRUE(compiled.code == fresh.blob) << entry << ": not what the files say now";
    EXPECT_EQ(compiled.messages, fresh.messages) << entry;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Both passes, with `v` in each, so that every version compiles to other code.
std::string Shader(const std::string& v, const std::string& head = "") {
    return head + "float time : register(c0);\nsampler2D scene : register(s0);\n" +
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, " + v +
           " * time, 1); }\n" +
           "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return "
           "tex2D(scene, uv) * " +
           v + "; }\n";
}

// The same with a scene pass that takes far longer to compile than the final
// pass: the final pass compiled alongside is ready when the scene pass is.
std::string SlowScene(const std::string& v) {
    return "float time : register(c0);\nsampler2D scene : register(s0);\n"
           "#define R4(x) x x x x\n"
           "#define R256(x) R4(R4(R4(R4(x))))\n"
           "float Step(float s, float y) {\n"
           "    float a = sin(s * y + 7); float b = cos(a * s - y); float c = exp2(a * b + 0.5);\n"
           "    float d = frac(c * 13.1 + a); return a * b + c * d - s * 0.25 + sqrt(abs(d * y));\n"
           "}\n"
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
           "    float s = uv.x; R256(s = Step(s, uv.y);) return float4(uv, s * time, 1); }\n"
           "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv) * " +
           v + "; }\n";
}

int AnsweredAhead() { return stand_in::testing::CompilesAnsweredAhead(); }

class CompileAheadTest : public ::testing::Test {
protected:
    // Both passes compiled as the host does on F5; each answer must be what
    // the files say now.
    int LoadBothAndCountAhead() {
        const int before = AnsweredAhead();
        for (const char* entry : {"ps_main", "ps_main_f"}) {
            const fixture::CompiledShader compiled = Compile(entry);
            EXPECT_EQ(compiled.hr, S_OK) << entry << ": " << compiled.messages;
            EXPECT_TRUE(compiled.code == FreshCode(entry))
                << entry << ": not what the files say now";
        }
        return AnsweredAhead() - before;
    }

    fixture::WorkingDirectory directory_;
};

TEST_F(CompileAheadTest, SavingCompilesAheadAndTheAnswerIsTheFilesText) {
    struct Save {
        const char* how;
        void (*save)(int version);
    };
    const Save saves[] = {
        {"in place", [](int version) { Write("main.fx", Shader(std::to_string(version))); }},
        {"by renaming a new file over it",
         [](int version) {
             Write(".main.fx.new", Shader(std::to_string(version)));
             ASSERT_EQ(std::rename(".main.fx.new", "main.fx"), 0);
         }},
        {"an included file",
         [](int version) {
             Write("main.fx", Shader("kScale", "#include \"common.h\"\n"));
             Write("common.h", "static const float kScale = " + std::to_string(version) + ";\n");
         }},
    };
    int version = 10;
    for (const Save& save : saves) {
        SCOPED_TRACE(save.how);
        save.save(version++);
        LoadBothAndCountAhead();
        int ahead = 0;
        for (int attempt = 0; attempt < kAttempts && ahead < 2; ++attempt) {
            save.save(version++);
            std::this_thread::sleep_for(kAfterSave);
            ahead = LoadBothAndCountAhead();
        }
        EXPECT_EQ(ahead, 2) << "neither pass was ever ready when asked for";
    }
}

TEST_F(CompileAheadTest, WhenF5ComesWithTheSaveTheOtherPassCompilesAlongside) {
    Write("main.fx", Shader("1"));
    LoadBothAndCountAhead();
    // The worker's helper starts a second after its first compiles.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int version = 2; version < 6; ++version) {
        Write("main.fx", Shader(std::to_string(version)));
        EXPECT_EQ(LoadBothAndCountAhead(), 1) << "ps_main_f was not compiled alongside ps_main";
    }
}

// The pass compiled alongside comes back with the first one's answer; the
// host takes it without asking the worker while the files still read as it
// was compiled, and compiles afresh once they do not.
TEST_F(CompileAheadTest, ThePassCompiledAlongsideIsTakenOnlyWhileItsFilesReadTheSame) {
    struct Case {
        const char* between;  // what happens between the two compiles of a load
        void (*act)(int version);
        bool taken;
    };
    const Case cases[] = {
        {"nothing", [](int) {}, true},
        {"main file saved again",
         [](int version) { Write("main.fx", SlowScene(std::to_string(version + 1))); }, false},
        {"main file removed", [](int) { std::remove("main.fx"); }, false},
    };
    Write("main.fx", SlowScene("1"));
    LoadBothAndCountAhead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the helper is up
    int version = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // A helper late on a busy machine leaves the host to ask as before.
        bool seen_taken = false;
        for (int attempt = 0; attempt < kAttempts && !seen_taken; ++attempt) {
            version += 10;
            Write("main.fx", SlowScene(std::to_string(version)));
            ASSERT_EQ(Compile("ps_main").hr, S_OK);
            c.act(version);
            const int asked_before = stand_in::testing::CompileRequestsToWorker();
            ExpectCompiledAsTheFilesAreNow("ps_main_f");
            const bool taken = stand_in::testing::CompileRequestsToWorker() == asked_before;
            EXPECT_TRUE(!taken || c.taken) << "taken although its file changed";
            seen_taken = taken;
        }
        EXPECT_EQ(seen_taken, c.taken);
    }
}

TEST_F(CompileAheadTest, FilesChangedAfterTheAheadCompileAreCompiledAsTheyAreNow) {
    struct Case {
        const char* change;
        void (*after_ahead)(int version);
    };
    const Case cases[] = {
        {"main file saved again",
         [](int version) { Write("main.fx", Shader(std::to_string(version + 1))); }},
        {"main file removed", [](int) { std::remove("main.fx"); }},
        {"saved broken",
         [](int) { Write("main.fx", "float4 ps_main() : COLOR { return nothing; }\n"); }},
    };
    int version = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Write("main.fx", Shader(std::to_string(version)));
        LoadBothAndCountAhead();
        Write("main.fx", Shader(std::to_string(++version)));
        std::this_thread::sleep_for(kAfterSave);
        c.after_ahead(version);
        ExpectCompiledAsTheFilesAreNow("ps_main");
        version += 10;
    }
}

TEST_F(CompileAheadTest, AheadCompileThatCrashesCostsNothing) {
    Write("main.fx", Shader("1"));
    LoadBothAndCountAhead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the helper is up
    const int worker = stand_in::testing::CompilerWorkerPid();
    ASSERT_GT(worker, 0);
    // The compile made ahead of the next save crashes; the author saves again
    // and presses F5.
    stand_in::testing::SetNextCompileFault(stand_in::testing::CompileFault::kCrashAhead);
    LoadBothAndCountAhead();
    Write("main.fx", Shader("2"));
    std::this_thread::sleep_for(kAfterSave);
    Write("main.fx", Shader("3"));
    const fixture::CompiledShader result = Compile("ps_main");
    EXPECT_EQ(result.hr, S_OK) << result.messages;
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(stand_in::testing::CompilerWorkerPid(), worker) << "the host's worker survived";
}

TEST_F(CompileAheadTest, AheadCompileStuckOnAnOldSaveLeavesF5TheNewCode) {
    Write("main.fx", Shader("1"));
    LoadBothAndCountAhead();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the helper is up
    stand_in::testing::SetNextCompileFault(stand_in::testing::CompileFault::kHangAhead);
    LoadBothAndCountAhead();
    // The compile ahead of this save hangs; the author saves again and presses
    // F5 while it still does.
    Write("main.fx", Shader("2"));
    std::this_thread::sleep_for(kAfterSave);
    Write("main.fx", Shader("3"));
    const int worker = stand_in::testing::CompilerWorkerPid();
    LoadBothAndCountAhead();
    EXPECT_EQ(stand_in::testing::CompilerWorkerPid(), worker) << "the host gave up on the worker";
}

}  // namespace
