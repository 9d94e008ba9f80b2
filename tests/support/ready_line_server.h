// Starts a server that writes one line to a descriptor it is given once it
// accepts connections (Xvfb's -displayfd, dbus-daemon's --print-address=FD),
// and waits for that line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fixture {

struct ReadyLineServer {
    // -1 when it did not start or wrote no line in time.
    pid_t pid = -1;
    std::string line;
};

// `arguments` start with the program, looked up in PATH; "@FD@" in any of
// them becomes the descriptor's number. Output goes to /dev/null.
ReadyLineServer StartReadyLineServer(const std::vector<std::string>& arguments, int timeout_ms);

// Ends a server started so, and waits for it.
void StopReadyLineServer(pid_t pid);

}  // namespace fixture
