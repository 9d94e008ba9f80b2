// fxhost-key's side: one tap to every running host of this user.
#pragma once

#include <string>
#include <vector>

namespace stand_in::win32::key_sources {

struct TapDelivery {
    int hosts_reached = 0;
    // Sockets of hosts that died, removed on the way.
    int stale_removed = 0;
    std::vector<std::string> problems;
};

// Never waits: a host whose queue is full already has taps to read, so this
// one is as good as delivered.
TapDelivery SendTap(const std::string& directory, const std::string& request);

struct ControlAnswer {
    long host_pid = 0;
    bool done = false;
    std::string line;
};

struct ControlDelivery : TapDelivery {
    std::vector<ControlAnswer> answers;
};

// Sends a control request to every running host from a socket of this
// process's own in the directory, and waits until each host reached has
// answered or `seconds` have passed. Answers from other users are ignored.
ControlDelivery SendControl(const std::string& directory, const std::string& request,
                            double seconds);

}  // namespace stand_in::win32::key_sources
