// fxhost-key's command line: a key to tap, or a request for the hosts.
#pragma once

#include <string>
#include <vector>

namespace fxhost_key {

struct KeyCommand {
    std::string key;      // "F5", or empty for a request
    std::string request;  // as the host reads it: "seek +2", "shot /abs/a.png", ...
    bool help = false;
    bool version = false;
};

// False with a one-line `problem` for anything but a valid command line. A
// shot's file is made absolute, as the host runs elsewhere, and its
// directory checked here, where the reason can still be told.
bool ParseKeyCommand(const std::vector<std::string>& arguments, KeyCommand* command,
                     std::string* problem);

extern const char* const kUsage;
extern const char* const kRequests;

}  // namespace fxhost_key
