/*
 * Checks that compiles sharing a FrontEndCache give what compiles without one give. HLSL text and
 * an in-memory set of include files go through Compile, with the cache or with a null pointer in
 * its place, and the two results are compared in outcome, messages, GLSL and files read. Where no
 * such pair is compared, a test looks for a known literal in the GLSL or counts the file reads.
 * The order of compiles inside a test matters, because each may find what earlier ones left in the
 * cache; separate tests share no cache.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compile.h"

namespace hlsl {
namespace {

using Files = std::map<std::string, std::string>;

// Reads from `files` as they are at the time of the read, and counts the reads.
struct Disk {
    // Comes first so that Disk disk{{{"common.h", kCommon}}} fills it by aggregate initialisation.
    // Tests change it between compiles to imitate edited, deleted or newly created files.
    Files files;
    int reads = 0;

    // The returned function holds a pointer to this Disk, so the Disk must outlive it and stay in
    // place. It has no locking, which is why threads must not share one.
    FileReader Reader() {
        return [this](const std::string& path, std::string* text, std::string* problem) {
            // Counted before the lookup, so an attempt to read an absent file counts too.
            ++reads;
            auto it = files.find(path);
            if (it == files.end()) {
                *problem = "no such file";
                return false;
            }
            *text = it->second;
            return true;
        };
    }
};

// A null cache gives the reference result that cached compiles are measured against. The reader is
// made anew on each call but works on the same Disk, so its read count adds up over several
// compiles.
CompileResult CompileEntry(const std::string& text, const std::string& entry, Disk* disk,
                           FrontEndCache* cache, const std::string& path = "main.fx") {
    CompileOptions options;
    options.entry = entry;
    return Compile(path, text, options, disk->Reader(), cache);
}

void ExpectSame(const CompileResult& cached, const CompileResult& fresh) {
    EXPECT_EQ(cached.ok, fresh.ok);
    EXPECT_EQ(cached.messages, fresh.messages);
    EXPECT_EQ(cached.shader.glsl, fresh.shader.glsl);
    // The sizes must agree before the loop indexes both lists. A failure here returns from this
    // helper only, and the calling test carries on.
    ASSERT_EQ(cached.files.size(), fresh.files.size());
    for (size_t i = 0; i < fresh.files.size(); ++i) {
        EXPECT_EQ(cached.files[i].path, fresh.files[i].path);
        EXPECT_EQ(cached.files[i].text, fresh.files[i].text);
    }
}

constexpr char kTwoEntries[] = R"(#include "common.h"
#pragma message "two entries"
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return Shade(uv) * SCALE; }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { float2 t = float3(uv, 1); return Shade(t); }
float4 ps_broken() { return 1; }
)";

constexpr char kCommon[] = R"(#define SCALE 2.0
float4 Shade(float2 uv) { return float4(uv, 0, 1); }
)";

// Entries compiled one after another with one cache give what compiling each
// alone gives: code, warnings from every stage, errors, the files read.
TEST(FrontEndCacheTest, EntriesOfOneTextCompileAsAlone) {
    // ps_main comes again at the end to meet a cache that has since served other entries, two of
    // which fail.
    const std::vector<std::string> entries = {"ps_main", "ps_main_f", "ps_broken", "no_such",
                                              "ps_main"};
    Disk disk{{{"common.h", kCommon}}};
    FrontEndCache cache;
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        const CompileResult cached = CompileEntry(kTwoEntries, entry, &disk, &cache);
        const CompileResult fresh = CompileEntry(kTwoEntries, entry, &disk, nullptr);
        ExpectSame(cached, fresh);
        // rfind with position 0 can match only at the start, so this is a prefix test: true for
        // ps_main and ps_main_f, false for ps_broken and no_such.
        EXPECT_EQ(cached.ok, entry.rfind("ps_main", 0) == 0) << cached.messages;
        EXPECT_NE(cached.messages.find("#pragma message: two entries"), std::string::npos);
    }
}

// Whatever changes between two compiles, the second is what a fresh compile
// gives now, never what the first one read.
TEST(FrontEndCacheTest, ChangedInputsAreReadAnew) {
    struct Case {
        const char* name;
        std::string second_text;         // the main text of the second compile
        std::string second_path;         // its path
        Files second_files;              // the disk at the second compile
        const char* expected_in_second;  // in its GLSL, or in its messages
    };
    const std::string text =
        "#include \"common.h\"\n"
        "float4 ps_main() : COLOR { return VALUE; }\n";
    const Files first_files = {{"common.h", "#define VALUE float4(1, 2, 3, 4)\n"}};
    // Each row changes one thing against the first compile. The renamed file uses the undefined X
    // on purpose: the error it causes carries the path, so an old path would show. In the last row
    // common.h is unchanged, and only reading more.h can turn VALUE into 0.5.
    const std::vector<Case> cases = {
        {"include changed",
         text,
         "main.fx",
         {{"common.h", "#define VALUE float4(5, 6, 7, 8)\n"}},
         "5.0"},
        {"include gone", text, "main.fx", {}, "cannot open include file"},
        {"macro changed in main text",
         "#define VALUE float4(9, 9, 9, 9)\nfloat4 ps_main() : COLOR { return VALUE; }\n",
         "main.fx", first_files, "9.0"},
        {"main file renamed", "#include \"common.h\"\nfloat4 ps_main() : COLOR { return X; }\n",
         "other.fx", first_files, "other.fx(2,"},
        {"include of the same text, one more include",
         "#include \"common.h\"\n#include \"more.h\"\nfloat4 ps_main() : COLOR { return VALUE; }\n",
         "main.fx",
         {{"common.h", "#define VALUE float4(1, 2, 3, 4)\n"},
          {"more.h", "#undef VALUE\n#define VALUE 0.5\n"}},
         "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk{first_files};
        FrontEndCache cache;
        const CompileResult first = CompileEntry(text, "ps_main", &disk, &cache);
        ASSERT_TRUE(first.ok) << first.messages;
        // Proves that the first compile really used the old VALUE, so there is something stale
        // that the second could wrongly give back.
        EXPECT_NE(first.shader.glsl.find("1.0"), std::string::npos);

        disk.files = c.second_files;
        const CompileResult cached =
            CompileEntry(c.second_text, "ps_main", &disk, &cache, c.second_path);
        const CompileResult fresh =
            CompileEntry(c.second_text, "ps_main", &disk, nullptr, c.second_path);
        ExpectSame(cached, fresh);
        // Agreement with the fresh compile would not show that the change took effect, so its
        // visible trace is looked for as well. GLSL and messages are joined because two of the
        // rows are meant to fail and leave their trace in an error.
        EXPECT_NE((cached.shader.glsl + cached.messages).find(c.expected_in_second),
                  std::string::npos)
            << cached.shader.glsl << cached.messages;
    }
}

// A file that could not be read at first and can be now is read, and a
// compile that failed in the preprocessor is not kept for the next.
TEST(FrontEndCacheTest, AFailedReadIsTriedAgain) {
    const std::string text = "#include \"late.h\"\nfloat4 ps_main() : COLOR { return LATE; }\n";
    Disk disk;
    FrontEndCache cache;
    const CompileResult missing = CompileEntry(text, "ps_main", &disk, &cache);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.messages.find("no such file"), std::string::npos);

    disk.files["late.h"] = "#define LATE float4(0.25, 0, 0, 1)\n";
    // Same text, path and cache as the failed compile; only the disk differs.
    const CompileResult present = CompileEntry(text, "ps_main", &disk, &cache);
    EXPECT_TRUE(present.ok) << present.messages;
    EXPECT_NE(present.shader.glsl.find("0.25"), std::string::npos);
}

// The analysed tree serves each entry point of a text in turn: what one
// entry's analysis marks on it (the globals it uses, its uniform parameters,
// the functions refused only when they are not the entry) never reaches the
// next entry's compile.
TEST(FrontEndCacheTest, EntriesShareTheTreeButNotTheirMarks) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> entries;  // compiled in this order
    };
    // No row states an outcome, because the compile without a cache is the reference; that lets
    // rows hold programs that fail. Entries are repeated so that a mark left by ps_b would show in
    // the second ps_a. In the row with k, it is a constant when ps_a is the entry, but the
    // argument 2.0 when ps_b calls ps_a.
    const std::vector<Case> cases = {
        {"globals used by one entry only",
         "float4 tint; sampler2D image; float gain;\n"
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { return tint * tex2D(image, uv); }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return gain * uv.x; }\n",
         {"ps_a", "ps_b", "ps_a"}},
        {"a plain sampler, its dimension decided by a helper both entries call",
         "sampler s;\nfloat4 Look(float3 p) { return tex3D(s, p); }\n"
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { return Look(uv.xyx); }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return Look(uv.yxy) * 2; }\n",
         {"ps_a", "ps_b", "ps_a"}},
        {"recursion, refused for each entry that reaches it",
         "float F(float x) { return F(x - 1) + 1; }\n"
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { return F(uv.x); }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return F(uv.y); }\n",
         {"ps_a", "ps_b", "ps_a"}},
        {"an entry's uniform parameter, then the entry called as a function",
         "float4 ps_a(uniform float k, float2 uv : TEXCOORD0) : COLOR { return k * uv.x; }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return ps_a(2.0, uv); }\n",
         {"ps_a", "ps_b", "ps_a"}},
        {"uniform out, refused on any function but the entry",
         "float4 ps_a(uniform out float k, float2 uv : TEXCOORD0) : COLOR { k = 1; return 0; }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return uv.x; }\n",
         {"ps_a", "ps_b", "ps_a", "ps_b"}},
        {"recursion through a function that does nothing, dropped for one entry",
         "void Idle(int n) { Idle(n - 1); }\n"
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { Idle(3); return uv.x; }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { return uv.y; }\n",
         {"ps_a", "ps_b", "ps_a", "ps_b"}},
        {"an entry that fails, between two that compile",
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { return uv.x; }\n"
         "float4 ps_bad(float2 uv) : COLOR { return uv.y; }\n",
         {"ps_a", "ps_bad", "ps_a"}},
        {"warnings of the shared analysis, given again to each entry",
         "static const float k = 1.5;\n"
         "float4 ps_a(float2 uv : TEXCOORD0) : COLOR { int i = uv.x; return i * k; }\n"
         "float4 ps_b(float2 uv : TEXCOORD0) : COLOR { float2 t = float3(uv, 1); return t.x; }\n",
         {"ps_a", "ps_b", "ps_a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        FrontEndCache cache;
        for (const std::string& entry : c.entries) {
            SCOPED_TRACE(entry);
            // C++ does not fix which argument is compiled first, and it does not matter: the
            // compile without the cache cannot change what the other finds there.
            ExpectSame(CompileEntry(c.text, entry, &disk, &cache),
                       CompileEntry(c.text, entry, &disk, nullptr));
        }
    }
}

// Other macros make other tokens, and so another tree.
TEST(FrontEndCacheTest, ChangedMacrosAnalyseAnew) {
    const std::string text = "float4 ps_main() : COLOR { return VALUE; }\n";
    FrontEndCache cache;
    // Text and path stay the same, so only the macro tells the rounds apart. The return to 0.25
    // checks that the tree made for 0.75 is not handed out.
    for (const char* value : {"0.25", "0.75", "0.25"}) {
        SCOPED_TRACE(value);
        CompileOptions options;
        options.entry = "ps_main";
        options.defines = {{"VALUE", value}};
        Disk disk;
        const CompileResult cached = Compile("main.fx", text, options, disk.Reader(), &cache);
        EXPECT_TRUE(cached.ok) << cached.messages;
        EXPECT_NE(cached.shader.glsl.find(value), std::string::npos) << cached.shader.glsl;
    }
}

// Compiles on several threads share one cache, each entry of one text and of
// another in turn, and each gives what it gives alone.
TEST(FrontEndCacheTest, CompilesOnSeveralThreadsShareOneCache) {
    // Both texts define the same entry names, so mixing them up would give the wrong code and not
    // just a missing entry.
    const std::vector<std::string> texts = {
        std::string(kTwoEntries),
        "float4 tint;\nfloat4 ps_main() : COLOR { return tint; }\n"
        "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return uv.xyxy; }\n"};
    const std::vector<std::string> entries = {"ps_main", "ps_main_f"};
    // Filled text by text, so the result for a text and an entry stands at text * 2 + entry; the
    // comparison at the end relies on this order.
    std::vector<CompileResult> fresh;
    for (const std::string& text : texts)
        for (const std::string& entry : entries) {
            Disk disk{{{"common.h", kCommon}}};
            fresh.push_back(CompileEntry(text, entry, &disk, nullptr));
        }
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    FrontEndCache cache;
    // Sized before the threads start, so the outer vector never moves, and each thread appends
    // only to its own element. That makes a lock unnecessary.
    std::vector<std::vector<CompileResult>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Disk disk{{{"common.h", kCommon}}};
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < fresh.size(); ++i)
                    got[t].push_back(CompileEntry(texts[(i / entries.size() + t) % texts.size()],
                                                  entries[i % entries.size()], &disk, &cache));
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), kRounds * fresh.size());
        for (size_t k = 0; k < got[t].size(); ++k) {
            // Repeats the arithmetic of the threads to find the matching reference. For t = 1 and
            // k = 6, i is 2, text is (1 + 1) % 2 = 0, and the index is 0 * 2 + 0 = 0, which is
            // ps_main of the first text.
            const size_t i = k % fresh.size();
            const size_t text = (i / entries.size() + t) % texts.size();
            ExpectSame(got[t][k], fresh[text * entries.size() + i % entries.size()]);
        }
    }
}

// Reusing the tokens still reads every included file again, to compare it.
TEST(FrontEndCacheTest, ReuseRereadsEveryInclude) {
    Disk disk{{{"common.h", kCommon}}};
    FrontEndCache cache;
    CompileEntry(kTwoEntries, "ps_main", &disk, &cache);
    EXPECT_EQ(disk.reads, 1);
    const CompileResult second = CompileEntry(kTwoEntries, "ps_main_f", &disk, &cache);
    EXPECT_TRUE(second.ok) << second.messages;
    // One more read for the one include: a count still at 1 would mean that a changed common.h
    // could go unnoticed.
    EXPECT_EQ(disk.reads, 2);
}

}  // namespace
}  // namespace hlsl
