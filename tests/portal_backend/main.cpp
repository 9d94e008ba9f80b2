// A desktop's GlobalShortcuts backend for tests, behind the real
// xdg-desktop-portal frontend. It tells on standard output what the frontend
// asked of it, activates the bound shortcut once per SIGUSR1 and closes its
// session on SIGUSR2.
//
//   fxtest-portal-backend [--refuse-session | --fail-bind]
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "win32/key_sources/portal_dictionary.h"

namespace {

constexpr const char kName[] = "org.freedesktop.impl.portal.desktop.fxtest";
constexpr const char kPath[] = "/org/freedesktop/portal/desktop";
constexpr const char kInterface[] = "org.freedesktop.impl.portal.GlobalShortcuts";

struct Backend {
    bool refuse_session = false;
    bool fail_bind = false;
    std::string session;
    std::string shortcut;
};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int CreateSession(sd_bus_message* call, void* data, sd_bus_error*) {
    auto* backend = static_cast<Backend*>(data);
    const char* request = nullptr;
    const char* session = nullptr;
    const char* app_id = nullptr;
    if (sd_bus_message_read(call, "oos", &request, &session, &app_id) < 0) return -EINVAL;
    Say(std::string("session app_id=") + app_id);
    if (backend->refuse_session) return sd_bus_reply_method_return(call, "ua{sv}", 2u, 0);
    backend->session = session;
    return sd_bus_reply_method_return(call, "ua{sv}", 0u, 0);
}

int BindShortcuts(sd_bus_message* call, void* data, sd_bus_error* error) {
    auto* backend = static_cast<Backend*>(data);
    const char* request = nullptr;
    const char* session = nullptr;
    if (sd_bus_message_read(call, "oo", &request, &session) < 0 ||
        sd_bus_message_enter_container(call, 'a', "(sa{sv})") <= 0)
        return -EINVAL;
    std::string description;
    std::string trigger;
    while (sd_bus_message_enter_container(call, 'r', "sa{sv}") > 0) {
        const char* id = nullptr;
        sd_bus_message_read(call, "s", &id);
        auto entries = stand_in::win32::key_sources::ReadTextEntries(call);
        backend->shortcut = id;
        description = entries["description"];
        trigger = entries["preferred_trigger"];
        Say("bound " + backend->shortcut + " trigger=" + trigger + " description=" + description);
        sd_bus_message_exit_container(call);
    }
    if (backend->fail_bind)
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the test backend fails to bind");
    return sd_bus_reply_method_return(
        call, "ua{sv}", 0u, 1, "shortcuts", "a(sa{sv})", 1, backend->shortcut.c_str(), 2,
        "description", "s", description.c_str(), "trigger_description", "s", trigger.c_str());
}

int ListShortcuts(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "ua{sv}", 0u, 0);
}

int CloseSession(sd_bus_message* call, void*, sd_bus_error*) {
    Say("session closed");
    return sd_bus_reply_method_return(call, "");
}

int Version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 1u);
}

const sd_bus_vtable kShortcuts[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("version", "u", Version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("CreateSession", "oosa{sv}", "ua{sv}", CreateSession, 0),
    SD_BUS_METHOD("BindShortcuts", "ooa(sa{sv})sa{sv}", "ua{sv}", BindShortcuts, 0),
    SD_BUS_METHOD("ListShortcuts", "oo", "ua{sv}", ListShortcuts, 0),
    SD_BUS_SIGNAL("Activated", "osta{sv}", 0),
    SD_BUS_SIGNAL("Deactivated", "osta{sv}", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", CloseSession, 0),
    SD_BUS_VTABLE_END,
};

// A press as a desktop reports it: activated, then deactivated.
void Activate(sd_bus* bus, const Backend& backend) {
    if (backend.session.empty()) {
        Say("nothing bound to activate");
        return;
    }
    for (const char* member : {"Activated", "Deactivated"})
        sd_bus_emit_signal(bus, kPath, kInterface, member, "osta{sv}", backend.session.c_str(),
                           backend.shortcut.c_str(), uint64_t(0), 0);
    sd_bus_flush(bus);
    Say("activated");
}

// The desktop ending the session, as when the user revokes the shortcut.
void EndSession(sd_bus* bus, Backend& backend) {
    sd_bus_emit_signal(bus, backend.session.c_str(), "org.freedesktop.impl.portal.Session",
                       "Closed", "");
    sd_bus_flush(bus);
    backend.session.clear();
    Say("closed");
}

}  // namespace

int main(int argc, char* argv[]) {
    Backend backend;
    for (int i = 1; i < argc; ++i) {
        backend.refuse_session |= std::strcmp(argv[i], "--refuse-session") == 0;
        backend.fail_bind |= std::strcmp(argv[i], "--fail-bind") == 0;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

    sd_bus* bus = nullptr;
    if (signal_fd < 0 || sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, kShortcuts, &backend) < 0 ||
        sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/portal/desktop/session",
                                   "org.freedesktop.impl.portal.Session", kSession, nullptr,
                                   &backend) < 0 ||
        sd_bus_request_name(bus, kName, 0) < 0) {
        std::fprintf(stderr, "fxtest-portal-backend: cannot serve on the session bus\n");
        return 1;
    }
    Say("ready");
    for (;;) {
        int processed;
        while ((processed = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (processed < 0) return 1;
        uint64_t timeout = UINT64_MAX;
        sd_bus_get_timeout(bus, &timeout);
        pollfd ready[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                           {signal_fd, POLLIN, 0}};
        poll(ready, 2, timeout == UINT64_MAX ? -1 : 100);
        if (ready[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signal_fd, &info, sizeof info) != ssize_t(sizeof info) ||
                info.ssi_signo == SIGTERM)
                break;
            if (info.ssi_signo == SIGUSR2)
                EndSession(bus, backend);
            else
                Activate(bus, backend);
        }
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
