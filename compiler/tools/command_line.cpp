#include "command_line.h"

#include "optimize/passes.h"

namespace fxcompile {

namespace {

bool AddDefine(const std::string& text, CommandLine* line, std::string* problem) {
    stand_in::compile_service::CompileMacro macro;
    if (!stand_in::compile_service::ParseDefine(text, &macro)) {
        *problem = "-D needs a macro name: -D NAME or -D NAME=VALUE";
        return false;
    }
    line->defines.push_back(std::move(macro));
    return true;
}

bool SetIrAfter(const std::string& pass, CommandLine* line, std::string* problem) {
    if (pass == "list") {
        line->list_passes = true;
        return true;
    }
    for (const hlsl::optimize::Pass& known : hlsl::optimize::Passes()) {
        if (known.name != pass) continue;
        line->ir_after = pass;
        return true;
    }
    *problem = pass.empty()
                   ? "--ir-after needs a pass name; --ir-after=list lists them"
                   : "--ir-after: there is no pass '" + pass + "'; --ir-after=list lists them";
    return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine* line,
                      std::string* problem) {
    *line = CommandLine{};
    std::vector<std::string> operands;
    bool options_ended = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            line->help = true;
            return true;
        } else if (argument == "--version") {
            line->version = true;
            return true;
        } else if (argument == "--glsl") {
            line->print_glsl = true;
        } else if (argument == "--ir-after" || argument.rfind("--ir-after=", 0) == 0) {
            constexpr size_t kJoined = sizeof "--ir-after=" - 1;
            std::string pass = argument.size() >= kJoined ? argument.substr(kJoined)
                               : i + 1 < arguments.size() ? arguments[++i]
                                                          : std::string();
            if (!SetIrAfter(pass, line, problem)) return false;
        } else if (argument[1] == 'D' || argument[1] == 'I') {
            std::string value = argument.substr(2);
            if (value.empty()) {
                if (i + 1 == arguments.size()) {
                    *problem = argument + " needs a value";
                    return false;
                }
                value = arguments[++i];
            }
            if (argument[1] == 'I') {
                if (value.empty()) {
                    *problem = "-I needs a directory";
                    return false;
                }
                line->include_directories.push_back(std::move(value));
            } else if (!AddDefine(value, line, problem)) {
                return false;
            }
        } else {
            *problem = "unknown option '" + argument + "'";
            return false;
        }
    }
    if (line->list_passes && operands.empty()) return true;
    if (operands.size() != 2) {
        *problem = operands.size() < 2 ? "a file and an entry point are needed"
                                       : "unexpected argument '" + operands[2] + "'";
        return false;
    }
    line->file = std::move(operands[0]);
    line->entry = std::move(operands[1]);
    return true;
}

const char* Usage() {
    return "usage: fxcompile [options] FILE ENTRY\n"
           "Compiles ENTRY of FILE as the host does (ps_3_0) and prints its messages;\n"
           "exits 1 when the compile fails.\n"
           "  -D NAME[=VALUE]  defines a macro (VALUE is 1 when left out); also -DNAME=VALUE\n"
           "  -I DIR           looks for #include files in DIR after the including file's\n"
           "                   directory; also -IDIR; may be repeated\n"
           "  --glsl           also prints the GLSL translation\n"
           "  --ir-after=PASS  prints the intermediate form after each run of the compiler's\n"
           "                   pass PASS (also --ir-after PASS), for work on the compiler\n"
           "  --ir-after=list  prints the passes' names in the order they run, one a line\n"
           "  -h, --help       prints this text\n"
           "  --version        prints the version\n"
           "  --               ends the options\n";
}

}  // namespace fxcompile
