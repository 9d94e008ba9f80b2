// What fxhost-key sends a running host: one datagram naming one key, or one
// request for the host's clock or picture, which the host answers.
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

// The datagram asking the host for `text` ("pause", "seek +2", "shot
// /tmp/a.png", ...): the host reads the words; the layer only carries them.
std::string ControlRequest(const std::string& text);

// The text of a control request, or false when the datagram is none: one
// line of printable characters after "clock ".
bool ParseControlRequest(const char* bytes, size_t size, std::string* text);

// A host's answer to a control request: whether it was done, and one line.
std::string ControlReply(bool done, const std::string& line);
bool ParseControlReply(const char* bytes, size_t size, bool* done, std::string* line);

// A datagram longer than this is never a request: a key name, or a verb and
// a file name.
constexpr size_t kMaxTapRequestSize = 16;
constexpr size_t kMaxRequestSize = 4200;

}  // namespace stand_in::win32::key_sources
