// A program's frame rate on an X display as a preloaded counter of its
// buffer swaps sees it, after a warm-up: the same count for the host and
// for the programs it is measured against.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Frames per second of `program` run in `directory` on `display`; 0 when it
// presented none.
double CountedFps(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory, const std::string& display);

}  // namespace bench
