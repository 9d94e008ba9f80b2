// Where GetAsyncKeyState's presses come from besides the X server: fxhost-key
// on any desktop and, in a Wayland session, the desktop portal's global
// shortcut. Started with the X connection, named in one line on the
// debugger channel.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace stand_in::win32::key_sources {

class TapListener;
class PortalShortcut;

// XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set.
bool IsWaylandSession();

class KeySources {
public:
    using Report = void (*)(const char* line);
    // `x_server_keys` says what the X server delivers, for the start-up line.
    KeySources(const std::string& x_server_keys, Report report);
    ~KeySources();
    KeySources(const KeySources&) = delete;
    KeySources& operator=(const KeySources&) = delete;

    // Takes what the sources delivered since the previous call, without
    // waiting: one call of `tap` for each press, with its virtual key.
    using TapSink = std::function<void(int virtual_key)>;
    // Control requests from fxhost-key, with where their answer goes.
    using ControlSink = std::function<void(const std::string& text, const std::string& reply_to)>;
    void Poll(const TapSink& tap, const ControlSink& control);

    // Answers a control request Poll handed over.
    void Reply(const std::string& reply_to, bool done, const std::string& line) const;

private:
    Report report_;
    std::unique_ptr<TapListener> taps_;
    std::unique_ptr<PortalShortcut> portal_;
};

}  // namespace stand_in::win32::key_sources
