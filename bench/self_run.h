// Runs this bench binary again as a child in one of its modes, for figures
// that need a fresh process or another environment.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The child's standard output; environment changes are "NAME=value" to set
// and "NAME" alone to remove. Empty when it could not be started.
std::string RunSelf(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment);

}  // namespace bench
