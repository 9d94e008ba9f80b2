// The command line fxconform and fxrealworld both take: one optional flag and
// a directory.
#pragma once

#include <string>

namespace conformance {

// Reads "[FLAG] DIR" (the flag in any place, any number of times): false when
// the line is anything else or names no directory.
bool ReadFlagAndDirectory(int argc, char** argv, const std::string& flag, bool* flag_given,
                          std::string* directory);

}  // namespace conformance
