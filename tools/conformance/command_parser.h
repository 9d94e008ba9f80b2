// The lines of a [test] section: uniform, draw quad, clear rtv and probe,
// with their if(COND) and todo(COND) prefixes.
#pragma once

#include <string>
#include <string_view>

#include "test_file.h"

namespace conformance {

enum class LineKind {
    kCommand,      // `command` holds it
    kOmitted,      // an if(COND) prefix that does not hold at shader model 3.0
    kUnsupported,  // well-formed or not, this runner cannot do it: `problem` says why
};

struct CommandLine {
    LineKind kind = LineKind::kUnsupported;
    Command command;
    std::string problem;
};

CommandLine ParseCommandLine(std::string_view line, int line_number);

}  // namespace conformance
