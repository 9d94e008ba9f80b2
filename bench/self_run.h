// Runs this bench binary again as a child in one of its modes, for figures
// that need a fresh process or another environment, and other programs the
// same way.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The child's standard output; environment changes are "NAME=value" to set
// and "NAME" alone to remove. Empty when it could not be started.
std::string RunSelf(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment);

// `program` in `directory` with its standard output and error discarded, environment
// changes as above; waits for it to end. False when it could not be started.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::string& directory);

// Where this bench binary is, for the programs built beside it.
std::string OwnDirectory();

}  // namespace bench
