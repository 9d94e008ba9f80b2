// The command line fxconform and fxrealworld both take: one optional flag and
// a directory, or --help or --version, and what each tool does with them.
#pragma once

#include <string>

namespace conformance {

enum class ToolRequest { kRun, kHelp, kVersion, kWrong };

// Reads "[FLAG] DIR" (the flag in any place, any number of times); --help
// (-h) and --version need nothing else. kWrong with `problem` when the line
// is anything else or names no directory.
ToolRequest ReadFlagAndDirectory(int argc, char** argv, const std::string& flag, bool* flag_given,
                                 std::string* directory, std::string* problem);

// For anything but kRun, what the tool answers: the usage on standard output
// (0), its name and version (0), or the problem and the usage on standard
// error (2).
int AnswerRequest(ToolRequest request, const char* tool, const char* usage,
                  const std::string& problem);

}  // namespace conformance
