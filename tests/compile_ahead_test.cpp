// A save is compiled again as soon as its files are quiet, so that F5 finds
// the answer ready: whatever the timing, the answer is the one a compile at
// F5 gives, and a compile ahead that crashes or hangs never costs F5 its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"
#include "d3dx9_api.h"
#include "host_fixture.h"
#include "shader_compile.h"
#include "stand_in_testing.h"

namespace {

constexpr DWORD kHostFlags = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;
const char* const kEntries[] = {"ps_main", "ps_main_f"};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Both passes, with `v` in each, so that every version compiles to other code.
std::string Shader(const std::string& v, const std::string& head = "") {
    return head + "float time : register(c0);\nsampler2D scene : register(s0);\n" +
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, " + v +
           " * time, 1); }\n" +
           "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv) * " + v +
           "; }\n";
}

// Waits until `name` is created in the working directory; false after 20 s.
bool AwaitCreated(const std::string& name) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, ".", IN_CREATE) < 0) return false;
    bool created = access(name.c_str(), F_OK) == 0;
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (!created && poll(&ready, 1, 20000) > 0 && read(watch, events, sizeof events) > 0)
        created = access(name.c_str(), F_OK) == 0;
    close(watch);
    return created;
}

class CompileAheadTest : public ::testing::Test {
protected:
    void TearDown() override { stand_in::testing::UseCompileWorker(""); }

    // Both passes compiled as the host does on F5, each answer what compiling
    // the files as they are now gives; how many were answered ahead.
    int LoadBothAndCountAhead() {
        const int before = stand_in::testing::CompilesAnsweredAhead();
        for (const char* entry : kEntries) {
            const fixture::CompiledShader compiled =
                fixture::CompileShaderFile("main.fx", entry, kHostFlags);
            const stand_in::compile_service::CompileOutput fresh =
                stand_in::compile_service::CompileHlslFile("main.fx", entry, "ps_3_0", kHostFlags);
            EXPECT_EQ(compiled.hr, fresh.ok ? S_OK : E_FAIL) << entry;
            EXPECT_TRUE(compiled.code == fresh.blob) << entry << ": not what the files say now";
            EXPECT_EQ(compiled.messages, fresh.messages) << entry;
        }
        return stand_in::testing::CompilesAnsweredAhead() - before;
    }

    fixture::WorkingDirectory directory_;
};

TEST_F(CompileAheadTest, F5AfterASaveTakesBothPassesCompiledAhead) {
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
             Write("common.h", "static const float kScale = " + std::to_string(version) + ";\n");
         }},
    };
    Write("common.h", "static const float kScale = 1;\n");
    int version = 10;
    for (const Save& save : saves) {
        SCOPED_TRACE(save.how);
        Write("main.fx", Shader("kScale", "#include \"common.h\"\n"));
        LoadBothAndCountAhead();
        save.save(version++);
        ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
        EXPECT_EQ(LoadBothAndCountAhead(), 2);
    }
}

TEST_F(CompileAheadTest, FilesChangedAfterTheCompileAheadAreCompiledAsTheyAreNow) {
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
        ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
        c.after_ahead(version);
        LoadBothAndCountAhead();
        version += 10;
    }
}

// The fake worker crashes on the first save, and hangs on the second while F5
// comes with a third: F5 compiles in its own worker, which carries on.
TEST_F(CompileAheadTest, ACompileAheadThatCrashesOrHangsCostsF5Nothing) {
    stand_in::testing::UseCompileWorker(FAKE_WORKER_BINARY);
    Write("main.fx", Shader("1"));
    LoadBothAndCountAhead();
    const int worker = stand_in::testing::CompilerWorkerPid();
    ASSERT_GT(worker, 0);

    const int made = stand_in::testing::CompilesMadeAhead();
    Write("main.fx", "// fake-worker: crash\n" + Shader("2"));
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    EXPECT_GT(stand_in::testing::CompilesMadeAhead(), made);
    Write("main.fx", Shader("3"));
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    EXPECT_EQ(LoadBothAndCountAhead(), 2) << "a new worker compiles ahead after the crash";

    Write("main.fx", "// fake-worker: hang\n" + Shader("4"));
    ASSERT_TRUE(AwaitCreated("fake-worker.hung"));
    const int made_before_f5 = stand_in::testing::CompilesMadeAhead();
    Write("main.fx", Shader("5"));
    EXPECT_EQ(LoadBothAndCountAhead(), 0);
    EXPECT_EQ(stand_in::testing::CompilesMadeAhead(), made_before_f5)
        << "F5 did not wait for the compile ahead";
    EXPECT_EQ(stand_in::testing::CompilerWorkerPid(), worker);
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
}

}  // namespace
