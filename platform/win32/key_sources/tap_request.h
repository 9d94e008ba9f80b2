// What fxhost-key sends a running host: one datagram naming one key.
#pragma once

#include <cstddef>
#include <string>

namespace stand_in::win32::key_sources {

// The virtual-key code of a key name a request may carry ("F1" to "F24"),
// or 0.
int VirtualKeyFromName(const std::string& name);

// The datagram for one tap of a key named as above.
std::string TapRequest(const std::string& key_name);

// The virtual key a datagram taps, or 0 when it is anything but a
// well-formed request.
int ParseTapRequest(const char* bytes, size_t size);

// A datagram longer than this is never a request.
constexpr size_t kMaxTapRequestSize = 16;

}  // namespace stand_in::win32::key_sources
