/*
 * Reads a tool's arguments into a request and answers the requests that need no run.
 * ReadFlagAndDirectory resets its outputs first, so they hold nothing from before the call, and
 * AnswerRequest turns the request into output and an exit status.
 */
#include "tool_arguments.h"

#include <cstdio>

#include "fxhost_version.h"

namespace conformance {

ToolRequest ReadFlagAndDirectory(int argc, char** argv, const std::string& flag, bool* flag_given,
                                 std::string* directory, std::string* problem) {
    *flag_given = false;
    directory->clear();
    problem->clear();
    // A pass of its own, so that help or version is answered even after a wrong argument.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return ToolRequest::kHelp;
        if (argument == "--version") return ToolRequest::kVersion;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is too short to be an option and is taken as the directory.
        if (argument == flag) {
            *flag_given = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            *problem = "unknown option '" + argument + "'";
            return ToolRequest::kWrong;
        } else if (directory->empty()) {
            *directory = argument;
        } else {
            *problem = "unexpected argument '" + argument + "'";
            return ToolRequest::kWrong;
        }
    }
    if (directory->empty()) {
        *problem = "a directory is needed";
        return ToolRequest::kWrong;
    }
    return ToolRequest::kRun;
}

int AnswerRequest(ToolRequest request, const char* tool, const char* usage,
                  const std::string& problem) {
    switch (request) {
        case ToolRequest::kHelp: std::fputs(usage, stdout); return 0;
        case ToolRequest::kVersion: std::printf("%s %s\n", tool, FXHOST_VERSION); return 0;
        // kRun is not meant to get here; it would be answered like a wrong line.
        case ToolRequest::kRun:
        case ToolRequest::kWrong: break;
    }
    std::fprintf(stderr, "%s: %s\n%s", tool, problem.c_str(), usage);
    return 2;
}

}  // namespace conformance
