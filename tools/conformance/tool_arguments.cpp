#include "tool_arguments.h"

namespace conformance {

bool ReadFlagAndDirectory(int argc, char** argv, const std::string& flag, bool* flag_given,
                          std::string* directory) {
    *flag_given = false;
    directory->clear();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == flag)
            *flag_given = true;
        else if (directory->empty() && argument.rfind('-', 0) != 0)
            *directory = argument;
        else
            return false;
    }
    return !directory->empty();
}

}  // namespace conformance
