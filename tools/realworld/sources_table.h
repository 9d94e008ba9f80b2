// The realworld corpus's SOURCES.tsv, read into the compiles it asks for: one
// per file that names an entry point, with the macros its program defines.
#pragma once

#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"

namespace realworld {

struct CorpusEntry {
    std::string file;   // relative to the corpus directory
    std::string entry;  // the entry point's name alone
    std::vector<stand_in::compile_service::CompileMacro> defines;
};

// `text` as SOURCES.tsv holds it: a header row naming the columns (at least
// `file` and `entry`), then a row per file; an entry of `-` marks a file that
// is only included, and words after the entry's name are a note ("main
// (defined in the included file)"). A `macros` column, where there is one,
// gives a file's macros as -DNAME[=VALUE] words (`-` for none). False with
// `problem` naming the row at fault when the table cannot be read.
bool ReadSourcesTable(const std::string& text, std::vector<CorpusEntry>* entries,
                      std::string* problem);

// The macros the program a corpus file was written for defines when it
// compiles it; none for most files.
std::vector<stand_in::compile_service::CompileMacro> ProgramMacros(const std::string& file);

}  // namespace realworld
