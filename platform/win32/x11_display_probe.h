// Why an X display did not open: Xlib's XOpenDisplay only says that it did
// not. The probe connects to the display itself and goes as far as the
// server's answer to the connection setup, with the same authorization Xlib
// would send, so that a person is told what to fix, and the opener can tell a
// server that dropped the connection as it opened (worth another try) from
// one that is not there or will not have us.
#pragma once

#include <string>

namespace stand_in::win32 {

enum class DisplayAnswer {
    kNotSet,       // no display name (DISPLAY unset or empty)
    kBadName,      // not of the form [HOST]:N[.S]
    kUnreachable,  // nothing accepts a connection at the name's socket or port
    kDropped,      // the server closed the connection before answering its setup
    kRefused,      // the server answered the setup with a refusal
    kAccepted,     // the server accepted the setup
};

struct DisplayProbe {
    DisplayAnswer answer;
    std::string detail;  // where it connected and the system's or the server's words
};

// `name` as DISPLAY holds it; nullptr or "" is kNotSet.
DisplayProbe ProbeDisplay(const char* name);

// One line (no line end) naming the display and why it cannot be used.
std::string DescribeDisplayFailure(const char* name, const DisplayProbe& probe);

}  // namespace stand_in::win32
