// D3DXCompileShaderFromFileA against files and shaders meant to break it: each
// bad file gives one message line naming it and the reason, the compile
// worker outlives crashes and hangs, and nothing leaks while it does.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "d3dx9_api.h"
#include "host_fixture.h"
#include "stand_in_testing.h"

namespace {

constexpr DWORD kHostFlags = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;

const char kGoodShader[] =
    "float time : register(c0);\n"
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, sin(time), 1); }\n";
const char kBadShader[] = "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return nothing; }\n";

struct Result {
    HRESULT hr = E_FAIL;
    bool has_code = false;
    std::string messages;
};

Result Compile(const std::string& path = "main.fx") {
    Result result;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    result.hr = D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "ps_main", "ps_3_0",
                                           kHostFlags, &code, &errors, nullptr);
    if (code) {
        result.has_code = code->GetBufferSize() > 0;
        code->Release();
    }
    if (errors) {
        result.messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return result;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Bytes of no encoding, always the same; the first byte is not UTF-8.
std::string Garbage(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    bytes[0] = static_cast<char>(0xFF);
    return bytes;
}

int CountLines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

int OpenDescriptorCount() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    while (const dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
    closedir(fds);
    return count - 1;  // the directory stream itself
}

struct Child {
    int pid = 0;
    char state = '?';
};

// This process's children, from /proc/<pid>/stat ("pid (comm) state ppid ...").
std::vector<Child> Children() {
    std::vector<Child> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t comm_end = line.rfind(')');
        if (comm_end == std::string::npos || comm_end + 4 > line.size()) continue;
        char state = line[comm_end + 2];
        const int parent = std::atoi(line.c_str() + comm_end + 4);
        if (parent == getpid()) children.push_back({pid, state});
    }
    closedir(proc);
    return children;
}

// A fresh directory as the working directory, so that the shader is "main.fx"
// as the host names it; the worker is the real one, but for the faults a
// shader can ask of it.
class CompilerRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override { stand_in::testing::UseCompileWorker(FAKE_WORKER_BINARY); }
    void TearDown() override { stand_in::testing::UseCompileWorker(""); }

    // Whatever main.fx was (a file, a directory, a pipe) is gone.
    static void RemoveShader() {
        std::remove("main.fx");
        rmdir("main.fx");
    }

    void ExpectGoodCompile() {
        RemoveShader();
        Write("main.fx", kGoodShader);
        const Result good = Compile();
        EXPECT_EQ(good.hr, S_OK) << good.messages;
        EXPECT_TRUE(good.has_code);
    }

    fixture::WorkingDirectory directory_;
};

struct BadFile {
    const char* name;
    std::function<void()> make;  // creates main.fx in the working directory
    std::string message;         // the one line expected; empty: the file compiles
};

const std::string kShaderHead = "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n";

std::vector<BadFile> BadFiles() {
    return {
        {"missing", [] {}, "main.fx(1,1): error: cannot open file: No such file or directory\n"},
        {"empty", [] { Write("main.fx", ""); }, "main.fx(1,1): error: file is empty\n"},
        {"blank", [] { Write("main.fx", " \n\t\r\n"); }, "main.fx(1,1): error: file is empty\n"},
        {"directory", [] { mkdir("main.fx", 0755); },
         "main.fx(1,1): error: cannot open file: Is a directory\n"},
        {"named pipe", [] { mkfifo("main.fx", 0644); },
         "main.fx(1,1): error: cannot open file: not a regular file\n"},
        // The file's first NUL byte (the 118th); other bytes are the preprocessor's to judge,
        // and any is fine in a comment.
        {"binary garbage", [] { Write("main.fx", Garbage(4096)); },
         "main.fx(2,107): error: NUL byte in source file\n"},
        {"invalid UTF-8", [] { Write("main.fx", kShaderHead + "// caf\xC3\x28\nreturn 1; }\n"); },
         ""},
        {"NUL byte inside",
         [] { Write("main.fx", kShaderHead + std::string("  return 1;\0 }\n", 15)); },
         "main.fx(2,12): error: NUL byte in source file\n"},
        {"50 MB",
         [] {
             Write("main.fx", kGoodShader);
             ASSERT_EQ(truncate("main.fx", 50 << 20), 0);
         },
         "main.fx(1,1): error: file too large (52428800 bytes; at most 16 MiB)\n"},
        {"a comment line of a million characters",
         [] { Write("main.fx", "// " + std::string(1000000, 'x') + "\n" + kGoodShader); }, ""},
        {"an expression line of a million characters",
         [] {
             std::string sum = "float a = uv.x";
             while (sum.size() < 1000000) sum += " + uv.x";
             Write("main.fx", kShaderHead + sum + ";\nreturn a; }\n");
         },
         "main.fx(2,1): error: statement too long (more than 16384 tokens without ';', ',', '{' "
         "or '}'); split it\n"},
        {"a name of a million characters",
         [] { Write("main.fx", kShaderHead + "float " + std::string(1000000, 'n') + ";\n}\n"); },
         "main.fx(2,7): error: name or number longer than 1024 characters\n"},
        {"10000 nested parentheses",
         [] { Write("main.fx", kShaderHead + "return " + Nested("(", "1", ")", 10000) + "; }\n"); },
         "main.fx(2,263): error: brackets nested more than 256 deep; split the expression or the "
         "block\n"},
        // Every call is inlined: 30 functions, each calling the one before twice, would be
        // a billion copies of the first.
        {"calls that double at every level",
         [] {
             std::string text = "float f0(float x) { return sin(x) * 1.5 + x; }\n";
             for (int i = 1; i <= 30; ++i)
                 text += "float f" + std::to_string(i) + "(float x) { return f" +
                         std::to_string(i - 1) + "(x) + f" + std::to_string(i - 1) +
                         "(x * 0.5); }\n";
             Write("main.fx",
                   text + kShaderHead + "return f30(uv.x); }\n" +
                       "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return 1; }\n");
         },
         "main.fx(18,38): error: the shader grows past 262144 values once its calls are inlined; "
         "call fewer functions or make them smaller\n"},
        {"10000 nested blocks",
         [] { Write("main.fx", kShaderHead + Nested("{", "", "}", 10000) + "return 1; }\n"); },
         "main.fx(2,256): error: brackets nested more than 256 deep; split the expression or the "
         "block\n"},
    };
}

TEST_F(CompilerRobustnessTest, EachBadFileGivesOneMessageAndTheNextCompileWorks) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        RemoveShader();
        bad.make();
        const Result result = Compile();
        if (bad.message.empty()) {
            EXPECT_EQ(result.hr, S_OK) << result.messages;
        } else {
            EXPECT_EQ(result.hr, E_FAIL);
            EXPECT_FALSE(result.has_code);
            EXPECT_EQ(result.messages, bad.message);
        }
        ExpectGoodCompile();
    }
}

TEST_F(CompilerRobustnessTest, UnreadableFileNamesTheReason) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: file permissions do not stop root from reading";
    }
    Write("main.fx", kGoodShader);
    ASSERT_EQ(chmod("main.fx", 0), 0);
    const Result result = Compile();
    EXPECT_EQ(result.hr, E_FAIL);
    EXPECT_EQ(result.messages, "main.fx(1,1): error: cannot open file: Permission denied\n");
    ExpectGoodCompile();
}

TEST_F(CompilerRobustnessTest, FileRemovedBetweenTwoLoads) {
    Write("main.fx", kGoodShader);
    EXPECT_EQ(Compile().hr, S_OK);
    ASSERT_EQ(std::remove("main.fx"), 0);
    const Result gone = Compile();
    EXPECT_EQ(gone.hr, E_FAIL);
    EXPECT_EQ(gone.messages, "main.fx(1,1): error: cannot open file: No such file or directory\n");
    ExpectGoodCompile();
}

TEST_F(CompilerRobustnessTest, FileRewrittenWhileReadCompilesOrGivesOneMessage) {
    // The file is saved in place over and over, in two steps, as an editor might.
    std::string long_shader = std::string("// ") + std::string(200000, '-') + "\n" + kGoodShader;
    Write("main.fx", long_shader);
    std::atomic<bool> done{false};
    std::thread editor([&] {
        while (!done) {
            std::ofstream file("main.fx", std::ios::binary | std::ios::trunc);
            file << long_shader.substr(0, long_shader.size() / 2) << std::flush;
            file << long_shader.substr(long_shader.size() / 2);
        }
    });
    for (int i = 0; i < 50; ++i) {
        const Result result = Compile();
        if (result.hr == S_OK) continue;
        EXPECT_EQ(CountLines(result.messages), 1) << result.messages;
        EXPECT_EQ(result.messages.rfind("main.fx(", 0), 0u) << result.messages;
    }
    done = true;
    editor.join();
    ExpectGoodCompile();
}

TEST_F(CompilerRobustnessTest, AWorkerThatFailsCostsOneCompileAndIsReplaced) {
    struct Fault {
        const char* marker;  // what the fake worker does for this shader
        std::string message;
    };
    const Fault faults[] = {
        {"crash",
         "main.fx(1,1): error: the compiler crashed (signal 11); try again after fixing the "
         "shader\n"},
        {"hang", "main.fx(1,1): error: the compiler timed out after 5 s\n"},
        {"garbage", "main.fx(1,1): error: the compiler sent a malformed reply; try again\n"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.marker);
        ExpectGoodCompile();
        const int first_worker = stand_in::testing::CompilerWorkerPid();
        ASSERT_GT(first_worker, 0);
        Write("main.fx", std::string("// fake-worker: ") + fault.marker + "\n" + kGoodShader);
        const Result failed = Compile();
        EXPECT_EQ(failed.hr, E_FAIL);
        EXPECT_FALSE(failed.has_code);
        EXPECT_EQ(failed.messages, fault.message);
        EXPECT_EQ(stand_in::testing::CompilerWorkerPid(), 0) << "the failed worker was stopped";
        ExpectGoodCompile();
        EXPECT_NE(stand_in::testing::CompilerWorkerPid(), first_worker);
    }
}

TEST_F(CompilerRobustnessTest, WorkerStaysWarmAcrossGoodCompiles) {
    ExpectGoodCompile();
    const int worker = stand_in::testing::CompilerWorkerPid();
    ASSERT_GT(worker, 0);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Compile().hr, S_OK);
        ASSERT_EQ(stand_in::testing::CompilerWorkerPid(), worker);
    }
}

TEST_F(CompilerRobustnessTest, ManyGoodAndBadCompilesLeaveTwoWorkersAndNoLeaks) {
    // A save compiled ahead first, so that both workers run when counting.
    ExpectGoodCompile();
    Write("main.fx", kGoodShader);
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    const int descriptors = OpenDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        // Every tenth bad shader kills the worker on the way.
        Write("main.fx", i % 20 == 1 ? std::string("// fake-worker: crash\n") + kBadShader
                         : i % 2     ? kBadShader
                                     : kGoodShader);
        ASSERT_EQ(Compile().hr, i % 2 ? E_FAIL : S_OK) << i;
    }
    ExpectGoodCompile();
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    const std::vector<Child> children = Children();
    ASSERT_EQ(children.size(), 2u);
    for (const Child& child : children) {
        EXPECT_TRUE(child.pid == stand_in::testing::CompilerWorkerPid() ||
                    child.pid == stand_in::testing::AheadCompilerWorkerPid())
            << child.pid;
        EXPECT_NE(child.state, 'Z');
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(CompilerRobustnessTest, RunawayLoopsStillCompile) {
    Write("main.fx", kShaderHead +
                         "float t = 0;\n"
                         "while (true) { t += 1; }\n"
                         "for (float x = 0; x < 1; x += 0.0 / 0.0) { t += x; }\n"
                         "do { t -= 1; } while (t == t);\n"
                         "for (;;) {}\n"
                         "return t; }\n");
    const Result result = Compile();
    EXPECT_EQ(result.hr, S_OK) << result.messages;
    EXPECT_TRUE(result.has_code);
}

}  // namespace
