#include "win32/key_sources/key_sources.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "win32/key_sources/portal_shortcut.h"
#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_listener.h"
#include "win32/key_sources/tap_request.h"
#include "win32_api.h"

namespace stand_in::win32::key_sources {

bool IsWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::strcmp(type, "wayland") == 0) || (display && display[0] != '\0');
}

KeySources::KeySources(const std::string& x_server_keys, Report report) : report_(report) {
    std::string line = "F5 sources: " + x_server_keys;
    // On X11 the server already sees every key; a global shortcut would only
    // take F5 away from the other programs.
    if (IsWaylandSession()) {
        std::string problem;
        portal_ = PortalShortcut::Start(FXHOST_APP_ID, report, &problem);
        line += portal_ ? "; desktop portal shortcut (asking the portal)"
                        : "; no desktop portal shortcut (" + problem + ")";
    }
    const TapDirectory directory = FindTapDirectory(true);
    std::string problem = directory.problem;
    if (!directory.path.empty()) taps_ = TapListener::Open(directory.path, geteuid(), &problem);
    line += taps_ ? "; fxhost-key (" + taps_->path() + ")" : "; no fxhost-key (" + problem + ")";
    report_((line + "\n").c_str());
}

KeySources::~KeySources() = default;

void KeySources::Poll(const TapSink& tap, const ControlSink& control) {
    if (portal_) {
        for (int presses = portal_->Poll(); presses > 0; --presses) tap(VK_F5);
    }
    if (taps_)
        taps_->Drain(tap, control, [this](const std::string& line) { report_(line.c_str()); });
}

void KeySources::Reply(const std::string& reply_to, bool done, const std::string& line) const {
    if (taps_) taps_->Reply(reply_to, ControlReply(done, line));
}

}  // namespace stand_in::win32::key_sources
