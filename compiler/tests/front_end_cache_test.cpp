#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compile.h"

namespace hlsl {
namespace {

using Files = std::map<std::string, std::string>;

// Reads from `files` as they are at the time of the read, and counts the reads.
struct Disk {
    Files files;
    int reads = 0;

    FileReader Reader() {
        return [this](const std::string& path, std::string* text, std::string* problem) {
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
    const std::vector<std::string> entries = {"ps_main", "ps_main_f", "ps_broken", "no_such",
                                              "ps_main"};
    Disk disk{{{"common.h", kCommon}}};
    FrontEndCache cache;
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        const CompileResult cached = CompileEntry(kTwoEntries, entry, &disk, &cache);
        const CompileResult fresh = CompileEntry(kTwoEntries, entry, &disk, nullptr);
        ExpectSame(cached, fresh);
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
        EXPECT_NE(first.shader.glsl.find("1.0"), std::string::npos);

        disk.files = c.second_files;
        const CompileResult cached =
            CompileEntry(c.second_text, "ps_main", &disk, &cache, c.second_path);
        const CompileResult fresh =
            CompileEntry(c.second_text, "ps_main", &disk, nullptr, c.second_path);
        ExpectSame(cached, fresh);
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
    const CompileResult present = CompileEntry(text, "ps_main", &disk, &cache);
    EXPECT_TRUE(present.ok) << present.messages;
    EXPECT_NE(present.shader.glsl.find("0.25"), std::string::npos);
}

// Reusing the tokens still reads every included file again, to compare it.
TEST(FrontEndCacheTest, ReuseRereadsEveryInclude) {
    Disk disk{{{"common.h", kCommon}}};
    FrontEndCache cache;
    CompileEntry(kTwoEntries, "ps_main", &disk, &cache);
    EXPECT_EQ(disk.reads, 1);
    const CompileResult second = CompileEntry(kTwoEntries, "ps_main_f", &disk, &cache);
    EXPECT_TRUE(second.ok) << second.messages;
    EXPECT_EQ(disk.reads, 2);
}

}  // namespace
}  // namespace hlsl
