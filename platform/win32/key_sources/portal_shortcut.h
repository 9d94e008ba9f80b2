// F5 as a global shortcut of the XDG desktop portal, for Wayland sessions
// where no X client sees keys pressed in other programs' windows. The whole
// conversation runs from Poll, never waiting: a portal that is missing, slow
// or refuses only ends up named in a line on the debugger channel.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace stand_in::win32::key_sources {

class PortalShortcut {
public:
    using Report = void (*)(const char* line);
    // Connects to the session bus and sends the first request; nullptr with
    // `problem` set when there is no session bus.
    static std::unique_ptr<PortalShortcut> Start(const std::string& app_id, Report report,
                                                 std::string* problem);
    ~PortalShortcut();
    PortalShortcut(const PortalShortcut&) = delete;
    PortalShortcut& operator=(const PortalShortcut&) = delete;

    // Handles what the bus has delivered; the shortcut's activations since
    // the previous call.
    int Poll();

private:
    enum class Step { kRegistering, kCreatingSession, kBinding, kBound, kFailed };

    PortalShortcut(sd_bus* bus, Report report);
    bool Begin(const std::string& app_id, std::string* problem);
    void CreateSession();
    void BindShortcut(sd_bus_message* results);
    void Fail(const std::string& why);
    // The portal's own signals only; another peer could send look-alikes.
    bool FromPortal(sd_bus_message* message) const;

    static int OnRegistered(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnRequestSent(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnResponse(sd_bus_message* signal, void* self, sd_bus_error* error);
    static int OnActivated(sd_bus_message* signal, void* self, sd_bus_error* error);
    static int OnSessionClosed(sd_bus_message* signal, void* self, sd_bus_error* error);

    sd_bus* bus_;
    Report report_;
    Step step_ = Step::kRegistering;
    std::string token_;
    std::string portal_owner_;
    std::string session_handle_;
    int activations_ = 0;
};

}  // namespace stand_in::win32::key_sources
