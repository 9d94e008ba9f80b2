// fxrealworld [--no-draw] DIR: compiles every entry point the corpus in DIR
// lists in its SOURCES.tsv as the host compiles (ps_3_0, in this process),
// with the macros each file's program defines, and draws each once on the
// headless device. One line per failure, then the totals. Reported, not
// gating: the exit code is 0 whatever the results, 2 when it cannot run.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"
#include "headless_draw.h"
#include "sources_table.h"
#include "tool_arguments.h"

namespace {

constexpr int kCannotRun = 2;
// The host's flags: D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL.
constexpr uint32_t kHostCompileFlags = 0x8400;

constexpr const char* kUsage =
    "usage: fxrealworld [--no-draw] DIR\n"
    "  compiles and draws every entry point DIR/SOURCES.tsv lists; --no-draw only compiles\n"
    "  -h, --help   prints this text\n"
    "  --version    prints the version\n";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

int main(int argc, char** argv) {
    bool no_draw = false;
    std::string directory;
    std::string wrong;
    const conformance::ToolRequest request =
        conformance::ReadFlagAndDirectory(argc, argv, "--no-draw", &no_draw, &directory, &wrong);
    if (request != conformance::ToolRequest::kRun)
        return conformance::AnswerRequest(request, "fxrealworld", kUsage, wrong);

    // Paths as the table writes them, so messages name files the way it does.
    if (chdir(directory.c_str()) != 0) {
        std::cerr << "fxrealworld: cannot enter " << directory << '\n';
        return kCannotRun;
    }
    std::ifstream table_file("SOURCES.tsv", std::ios::binary);
    std::stringstream table;
    table << table_file.rdbuf();
    std::vector<realworld::CorpusEntry> entries;
    std::string problem;
    if (!table_file || !realworld::ReadSourcesTable(table.str(), &entries, &problem)) {
        std::cerr << "fxrealworld: cannot read " << directory << "/SOURCES.tsv"
                  << (problem.empty() ? "" : ": " + problem) << '\n';
        return kCannotRun;
    }
    std::unique_ptr<realworld::HeadlessDraw> device;
    if (!no_draw && !(device = realworld::HeadlessDraw::Open(&problem))) {
        std::cerr << "fxrealworld: no device to draw on: " << problem << '\n';
        return kCannotRun;
    }

    size_t compiled = 0;
    size_t drawn = 0;
    for (const realworld::CorpusEntry& entry : entries) {
        const stand_in::compile_service::CompileOutput output =
            stand_in::compile_service::CompileHlslFile(entry.file, entry.entry, "ps_3_0",
                                                       kHostCompileFlags, {entry.defines, {}});
        if (!output.ok) {
            std::cout << "FAIL " << entry.file << ": " << FirstLine(output.messages) << '\n';
            continue;
        }
        ++compiled;
        if (!device) continue;
        const std::string failed = device->Draw(output.blob);
        if (failed.empty())
            ++drawn;
        else
            std::cout << "FAIL " << entry.file << ": draw: " << failed << '\n';
    }
    std::cout << "realworld: " << compiled << " of " << entries.size() << " compile";
    if (device) std::cout << ", " << drawn << " of " << compiled << " draw";
    std::cout << '\n';
    return 0;
}
