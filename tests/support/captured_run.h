// A program run to its end, standard output and error each into a file of
// its own: for tools whose standard output is data rather than lines.
#pragma once

#include <string>
#include <vector>

namespace fixture {

struct CapturedRun {
    int exit_code = -1;  // -1 when it ended by a signal
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `directory` and waits for its end;
// `environment` entries are "NAME=value" to set.
CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory,
                        const std::vector<std::string>& environment = {});

}  // namespace fixture
