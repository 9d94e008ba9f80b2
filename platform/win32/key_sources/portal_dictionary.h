// The text entries of a portal's a{sv} dictionary.
#pragma once

#include <systemd/sd-bus.h>

#include <map>
#include <string>

namespace stand_in::win32::key_sources {

// Reads the a{sv} the message is at; entries holding a string or an object
// path are kept, the others skipped.
std::map<std::string, std::string> ReadTextEntries(sd_bus_message* message);

}  // namespace stand_in::win32::key_sources
