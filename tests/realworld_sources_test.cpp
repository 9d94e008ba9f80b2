// fxrealworld's reading of SOURCES.tsv: which rows become compiles, under
// which entry point and macros, and which tables it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources_table.h"

namespace {

using realworld::CorpusEntry;
using realworld::ReadSourcesTable;

constexpr char kHeader[] = "file\trepo\tpath\tcommit\tlicense\tshader_model_hint\tentry\tnotes\n";

std::string Row(const std::string& file, const std::string& entry) {
    return file + "\towner/repo\t" + file + "\tabc123\tGPL\tps_3_0\t" + entry + "\tsome notes\n";
}

struct Expected {
    std::string file;
    std::string entry;
    std::vector<std::string> defines;  // NAME=VALUE
};

std::vector<std::string> DefineTexts(const CorpusEntry& entry) {
    std::vector<std::string> texts;
    for (const stand_in::compile_service::CompileMacro& define : entry.defines)
        texts.push_back(define.name + "=" + define.value);
    return texts;
}

TEST(RealworldSources, RowsBecomeCompilesWithTheirEntryAndMacros) {
    const struct {
        const char* name;
        std::string table;
        std::vector<Expected> entries;
    } cases[] = {
        {"plain entries in order",
         std::string(kHeader) + Row("a/One.hlsl", "main") + Row("b/Two.hlsl", "ps_main"),
         {{"a/One.hlsl", "main", {}}, {"b/Two.hlsl", "ps_main", {}}}},
        {"include-only files are left out",
         std::string(kHeader) + Row("inc/common.hlsl", "-") + Row("Uses.hlsl", "main"),
         {{"Uses.hlsl", "main", {}}}},
        {"a note after the entry's name",
         std::string(kHeader) + Row("Wrapper.hlsl", "main (defined in the included file)"),
         {{"Wrapper.hlsl", "main", {}}}},
        {"the two files whose programs define macros, wherever they are",
         std::string(kHeader) + Row("x/y/EwaScaler.hlsl", "main") +
             Row("Transformation/final_pass.hlsl", "main") + Row("final_pass.hlsl.bak", "main"),
         {{"x/y/EwaScaler.hlsl", "main", {"LOBES=2", "AR=1"}},
          {"Transformation/final_pass.hlsl", "main", {"LUT3D_ENABLED=1", "DITHER_ENABLED=1"}},
          {"final_pass.hlsl.bak", "main", {}}}},
        {"CRLF rows, blank lines and a missing last line break",
         "file\tentry\r\nOne.hlsl\tmain\r\n\r\nTwo.hlsl\tmain",
         {{"One.hlsl", "main", {}}, {"Two.hlsl", "main", {}}}},
        {"columns found by the header's names",
         "entry\tnotes\tfile\nmain\tx\tOne.hlsl\n",
         {{"One.hlsl", "main", {}}}},
        {"names with spaces and brackets",
         std::string(kHeader) + Row("m/16-235 to 0-255 [SD].hlsl", "main"),
         {{"m/16-235 to 0-255 [SD].hlsl", "main", {}}}},
        {"a header alone", kHeader, {}},
        {"a macros column: fxc's -D words, - for none",
         "file\tentry\tmacros\n"
         "One.fx\tps_main\t-DSIZE=float2(1.0/1920.0,1.0/1080.0) -DFAST -DEMPTY=\n"
         "Two.fx\tPS\t-\n",
         {{"One.fx", "ps_main", {"SIZE=float2(1.0/1920.0,1.0/1080.0)", "FAST=1", "EMPTY="}},
          {"Two.fx", "PS", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CorpusEntry> entries;
        std::string problem;
        ASSERT_TRUE(ReadSourcesTable(c.table, &entries, &problem)) << problem;
        ASSERT_EQ(entries.size(), c.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].file, c.entries[i].file);
            EXPECT_EQ(entries[i].entry, c.entries[i].entry);
            EXPECT_EQ(DefineTexts(entries[i]), c.entries[i].defines);
        }
    }
}

TEST(RealworldSources, RefusesATableItCannotReadAndNamesTheRow) {
    const struct {
        std::string table;
        std::string problem;
    } cases[] = {
        {"", "the table is empty"},
        {"file\trepo\n", "row 1: the header names no 'file' or no 'entry' column"},
        {"path\tentry\n", "row 1: the header names no 'file' or no 'entry' column"},
        {std::string(kHeader) + Row("One.hlsl", "main") + "Short.hlsl\trepo\n",
         "row 3: 2 columns, fewer than the header's"},
        {"file\tentry\n\tmain\n", "row 2: no file or no entry"},
        {"file\tentry\nOne.hlsl\t\n", "row 2: no file or no entry"},
        {"file\tentry\tmacros\nOne.fx\tmain\tFAST=1\n",
         "row 2: macros are -DNAME or -DNAME=VALUE, not 'FAST=1'"},
        {"file\tentry\tmacros\nOne.fx\tmain\t-D=1\n",
         "row 2: macros are -DNAME or -DNAME=VALUE, not '-D=1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<CorpusEntry> entries;
        std::string problem;
        EXPECT_FALSE(ReadSourcesTable(c.table, &entries, &problem));
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
