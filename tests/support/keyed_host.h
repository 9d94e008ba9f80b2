// The host binary as an author runs it, for tests of where F5 comes from:
// started, its key sources up, and its reloads counted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace fixture {

// Starts `binary` in `directory` and waits for its first load and for the
// line naming its key sources.
std::unique_ptr<ChildProcess> StartKeyedHost(const std::string& binary,
                                             const std::string& directory,
                                             const std::vector<std::string>& environment);

// How many times the host printed "Load Shader.\n".
size_t CountLoads(const ChildProcess& host);
// Waits until it printed that line `count` times.
bool WaitForLoads(const ChildProcess& host, size_t count);

// The path a host's key socket has in a tap directory.
std::string HostSocket(const std::string& tap_directory, const ChildProcess& host);

}  // namespace fixture
