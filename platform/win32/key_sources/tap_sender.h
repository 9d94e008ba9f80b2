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

}  // namespace stand_in::win32::key_sources
