// fxcompile's command line, read apart from the compile so that it can be
// tested alone. Options are fxc's where fxc has them (-D, -I, also joined to
// their value) and may stand before, between or after the operands.
#pragma once

#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"

namespace fxcompile {

struct CommandLine {
    std::string file;
    std::string entry;
    bool print_glsl = false;
    bool help = false;  // --help or -h: nothing else is needed
    // --ir-after=PASS: the intermediate form after each run of that pass, on stdout.
    std::string ir_after;
    bool list_passes = false;  // --ir-after=list: nothing else is needed
    bool version = false;      // --version: nothing else is needed
    std::vector<stand_in::compile_service::CompileMacro>
        defines;                                   // -D NAME[=VALUE], VALUE 1 when left out
    std::vector<std::string> include_directories;  // -I DIR, in the order given
};

// `arguments` without the program's name. False with `problem`, one line
// naming the argument at fault, when they do not make a command.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine* line,
                      std::string* problem);

// The usage text, ending in a line break.
const char* Usage();

}  // namespace fxcompile
