#include "win32/key_sources/portal_shortcut.h"

#include <unistd.h>

#include <cstring>

#include "win32/key_sources/portal_dictionary.h"

namespace stand_in::win32::key_sources {

namespace {

constexpr const char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr const char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr const char kRegistry[] = "org.freedesktop.host.portal.Registry";
constexpr const char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char kRequest[] = "org.freedesktop.portal.Request";
constexpr const char kSession[] = "org.freedesktop.portal.Session";
// The same every run: a desktop that keeps a session's shortcuts by this
// token finds the host's again.
constexpr const char kSessionToken[] = "fxhost";
constexpr const char kShortcutId[] = "reload-shader";
constexpr const char kDescription[] = "Reload the shader";
constexpr const char kPreferredTrigger[] = "F5";
// Each Poll handles at most this many messages, so a flood cannot hold a frame.
constexpr int kMaxMessagesPerPoll = 64;

bool EndsWith(const char* text, const std::string& tail) {
    const size_t length = text ? std::strlen(text) : 0;
    return length >= tail.size() && std::strcmp(text + length - tail.size(), tail.c_str()) == 0;
}

std::string ErrorText(const sd_bus_error* error) {
    return error->message ? error->message : error->name ? error->name : "unknown error";
}

}  // namespace

std::unique_ptr<PortalShortcut> PortalShortcut::Start(const std::string& app_id, Report report,
                                                      std::string* problem) {
    sd_bus* bus = nullptr;
    // Only connects: authentication and everything after it go on in Poll.
    const int opened = sd_bus_open_user(&bus);
    if (opened < 0) {
        *problem = std::string("no session bus: ") + std::strerror(-opened);
        return nullptr;
    }
    std::unique_ptr<PortalShortcut> shortcut(new PortalShortcut(bus, report));
    if (!shortcut->Begin(app_id, problem)) return nullptr;
    return shortcut;
}

PortalShortcut::PortalShortcut(sd_bus* bus, Report report)
    : bus_(bus), report_(report), token_("fxhost_" + std::to_string(getpid())) {}

PortalShortcut::~PortalShortcut() {
    // Closing the connection ends the portal session with it; no flush, as
    // that could wait on a stuck bus.
    if (bus_) sd_bus_close_unref(bus_);
}

bool PortalShortcut::Begin(const std::string& app_id, std::string* problem) {
    // Both matches go to the bus before any request, so no answer is missed.
    int result = sd_bus_match_signal_async(bus_, nullptr, nullptr, nullptr, kRequest, "Response",
                                           OnResponse, nullptr, this);
    if (result >= 0)
        result = sd_bus_match_signal_async(bus_, nullptr, nullptr, kPortalPath, kShortcuts,
                                           "Activated", OnActivated, nullptr, this);
    if (result >= 0)
        result = sd_bus_match_signal_async(bus_, nullptr, nullptr, nullptr, kSession, "Closed",
                                           OnSessionClosed, nullptr, this);
    // A host application names itself first where the portal has a registry.
    if (result >= 0)
        result =
            sd_bus_call_method_async(bus_, nullptr, kPortal, kPortalPath, kRegistry, "Register",
                                     OnRegistered, this, "sa{sv}", app_id.c_str(), 0);
    if (result < 0) *problem = std::string("cannot ask the portal: ") + std::strerror(-result);
    return result >= 0;
}

int PortalShortcut::Poll() {
    if (!bus_) return 0;
    for (int handled = 0; handled < kMaxMessagesPerPoll; ++handled) {
        const int result = sd_bus_process(bus_, nullptr);
        if (result < 0 && step_ != Step::kFailed)
            Fail(std::string("lost the session bus: ") + std::strerror(-result));
        if (result <= 0) break;
    }
    if (step_ == Step::kFailed) {
        sd_bus_close_unref(bus_);
        bus_ = nullptr;
    }
    const int activations = activations_;
    activations_ = 0;
    return activations;
}

void PortalShortcut::Fail(const std::string& why) {
    step_ = Step::kFailed;
    report_(("F5 sources: no desktop portal shortcut (" + why + ")\n").c_str());
}

bool PortalShortcut::FromPortal(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && sender == portal_owner_;
}

int PortalShortcut::OnRegistered(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* shortcut = static_cast<PortalShortcut*>(self);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    // The bus itself answers when nobody owns the portal's name.
    if (error && sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                                        SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
                                        SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_DISCONNECTED)) {
        shortcut->Fail("no desktop portal: " + ErrorText(error));
        return 0;
    }
    // Any other answer, the older portals' unknown interface included, is the
    // portal's own.
    if (const char* sender = sd_bus_message_get_sender(reply)) shortcut->portal_owner_ = sender;
    shortcut->CreateSession();
    return 0;
}

void PortalShortcut::CreateSession() {
    step_ = Step::kCreatingSession;
    const int result = sd_bus_call_method_async(bus_, nullptr, kPortal, kPortalPath, kShortcuts,
                                                "CreateSession", OnRequestSent, this, "a{sv}", 2,
                                                "handle_token", "s", (token_ + "_session").c_str(),
                                                "session_handle_token", "s", kSessionToken);
    if (result < 0) Fail(std::string("cannot ask the portal: ") + std::strerror(-result));
}

void PortalShortcut::BindShortcut(sd_bus_message* results) {
    session_handle_ = ReadTextEntries(results)["session_handle"];
    if (session_handle_.empty()) {
        Fail("the portal made a session without a handle");
        return;
    }
    step_ = Step::kBinding;
    const int result = sd_bus_call_method_async(
        bus_, nullptr, kPortal, kPortalPath, kShortcuts, "BindShortcuts", OnRequestSent, this,
        "oa(sa{sv})sa{sv}", session_handle_.c_str(), 1, kShortcutId, 2, "description", "s",
        kDescription, "preferred_trigger", "s", kPreferredTrigger, "", 1, "handle_token", "s",
        (token_ + "_bind").c_str());
    if (result < 0) Fail(std::string("cannot ask the portal: ") + std::strerror(-result));
}

int PortalShortcut::OnRequestSent(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* shortcut = static_cast<PortalShortcut*>(self);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error && shortcut->step_ != Step::kFailed)
        shortcut->Fail(sd_bus_error_has_names(error, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                              SD_BUS_ERROR_UNKNOWN_METHOD)
                           ? "the desktop portal has no global shortcuts"
                           : "the portal answered: " + ErrorText(error));
    return 0;
}

int PortalShortcut::OnResponse(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* shortcut = static_cast<PortalShortcut*>(self);
    const char* path = sd_bus_message_get_path(signal);
    const bool creating = shortcut->step_ == Step::kCreatingSession &&
                          EndsWith(path, "/" + shortcut->token_ + "_session");
    const bool binding =
        shortcut->step_ == Step::kBinding && EndsWith(path, "/" + shortcut->token_ + "_bind");
    if ((!creating && !binding) || !shortcut->FromPortal(signal)) return 0;
    uint32_t response = 2;
    if (sd_bus_message_read(signal, "u", &response) < 0 || response != 0) {
        shortcut->Fail(std::string(creating ? "the portal refused a session"
                                            : "the portal refused the shortcut") +
                       (response == 1 ? ", cancelled" : ""));
        return 0;
    }
    if (creating) {
        shortcut->BindShortcut(signal);
        return 0;
    }
    shortcut->step_ = Step::kBound;
    shortcut->report_("F5 sources: desktop portal shortcut \"Reload the shader\" bound\n");
    return 0;
}

int PortalShortcut::OnSessionClosed(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* shortcut = static_cast<PortalShortcut*>(self);
    const char* path = sd_bus_message_get_path(signal);
    if (shortcut->step_ != Step::kFailed && !shortcut->session_handle_.empty() && path &&
        path == shortcut->session_handle_ && shortcut->FromPortal(signal))
        shortcut->Fail("the desktop portal closed the session");
    return 0;
}

int PortalShortcut::OnActivated(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* shortcut = static_cast<PortalShortcut*>(self);
    const char* session = nullptr;
    const char* id = nullptr;
    if (shortcut->step_ != Step::kBound || !shortcut->FromPortal(signal) ||
        sd_bus_message_read(signal, "os", &session, &id) < 0)
        return 0;
    if (session == shortcut->session_handle_ && std::strcmp(id, kShortcutId) == 0)
        ++shortcut->activations_;
    return 0;
}

}  // namespace stand_in::win32::key_sources
