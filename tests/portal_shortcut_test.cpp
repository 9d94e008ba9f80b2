// F5 through the desktop portal: the host binary in a session that calls
// itself Wayland, Debian's xdg-desktop-portal on a private session bus, and a
// GlobalShortcuts backend of the test's own behind it. Whatever the portal
// does, the host starts, says why and keeps the other sources.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "host_fixture.h"
#include "keyed_host.h"
#include "runtime_directory.h"
#include "session_bus.h"
#include "win32/key_sources/tap_request.h"
#include "win32/key_sources/tap_sender.h"
#include "xvfb_server.h"

namespace {

constexpr const char kFrontend[] = "/usr/libexec/xdg-desktop-portal";
constexpr const char kBound[] = "F5 sources: desktop portal shortcut \"Reload the shader\" bound\n";

class PortalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ASSERT_FALSE(bus.address().empty());
        directory.WriteShader(fixture::kGradientShader);
        // The frontend routes GlobalShortcuts to the backend this file names
        // for the desktop in XDG_CURRENT_DESKTOP.
        portals = runtime.path() + "/portals";
        mkdir(portals.c_str(), 0700);
        std::ofstream(portals + "/fxtest.portal")
            << "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.fxtest\n"
               "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=fxtest\n";
    }
    void StartPortal(const std::vector<std::string>& backend_arguments = {}) {
        backend = std::make_unique<fixture::ChildProcess>(PORTAL_BACKEND_BINARY, backend_arguments,
                                                          runtime.path(),
                                                          std::vector<std::string>{bus.variable()});
        ASSERT_TRUE(backend->WaitForStdout("ready\n", 10))
            << bus.address() << ": " << backend->Stdout() << backend->Stderr();
        frontend = std::make_unique<fixture::ChildProcess>(
            kFrontend, std::vector<std::string>{"--verbose"}, runtime.path(),
            std::vector<std::string>{bus.variable(), "XDG_DESKTOP_PORTAL_DIR=" + portals,
                                     "XDG_CURRENT_DESKTOP=fxtest"});
        ASSERT_TRUE(frontend->WaitForStderr("org.freedesktop.portal.Desktop acquired", 20))
            << frontend->Stderr();
    }
    std::unique_ptr<fixture::ChildProcess> StartHost(const std::string& session_type = "wayland") {
        return fixture::StartKeyedHost(
            FXHOST_BINARY, directory.path(),
            {"DISPLAY=" + server.display_name(), runtime.variable(), bus.variable(),
             "XDG_SESSION_TYPE=" + session_type, "WAYLAND_DISPLAY"});
    }
    void Activate(size_t times_so_far) {
        kill(backend->pid(), SIGUSR1);
        std::string said;
        for (size_t i = 0; i <= times_so_far; ++i) said += "activated\n";
        ASSERT_TRUE(backend->WaitForStdout(said, 10)) << backend->Stdout();
    }
    // fxhost-key's path, which works whatever the portal did.
    void ExpectTapReloads(const fixture::ChildProcess& host) {
        const size_t before = fixture::CountLoads(host);
        EXPECT_EQ(stand_in::win32::key_sources::SendTap(
                      runtime.tap_directory(), stand_in::win32::key_sources::TapRequest("F5"))
                      .hosts_reached,
                  1);
        EXPECT_TRUE(fixture::WaitForLoads(host, before + 1)) << host.Stdout();
    }

    fixture::XvfbServer server;
    fixture::RuntimeDirectory runtime{false};
    fixture::WorkingDirectory directory;
    fixture::SessionBus bus;
    std::string portals;
    std::unique_ptr<fixture::ChildProcess> backend;
    std::unique_ptr<fixture::ChildProcess> frontend;
};

TEST_F(PortalShortcutTest, EachActivationReloadsExactlyOnce) {
    StartPortal();
    auto host = StartHost();
    EXPECT_NE(host->Stderr().find("; desktop portal shortcut (asking the portal); "),
              std::string::npos)
        << host->Stderr();
    // What the host asked for reached the backend through the real frontend.
    ASSERT_TRUE(backend->WaitForStdout(
        "bound reload-shader trigger=F5 description=Reload the shader\n", 10))
        << backend->Stdout() << frontend->Stderr();
    ASSERT_TRUE(host->WaitForStderr(kBound, 10)) << host->Stderr();

    for (size_t i = 0; i < 3; ++i) {
        Activate(i);
        ASSERT_TRUE(fixture::WaitForLoads(*host, i + 2)) << host->Stdout();
    }
    // A doubled reload of any activation would show by the last one's.
    EXPECT_EQ(fixture::CountLoads(*host), 4u);
    ExpectTapReloads(*host);
}

TEST_F(PortalShortcutTest, AStuckPortalDelaysNeitherStartUpNorFramesAndMayAnswerLater) {
    StartPortal();
    kill(frontend->pid(), SIGSTOP);
    auto host = StartHost();
    EXPECT_NE(host->Stderr().find("; desktop portal shortcut (asking the portal); "),
              std::string::npos)
        << host->Stderr();
    // Frames go on while the portal says nothing: taps keep reloading.
    ExpectTapReloads(*host);
    ExpectTapReloads(*host);
    kill(frontend->pid(), SIGCONT);
    EXPECT_TRUE(host->WaitForStderr(kBound, 10)) << host->Stderr();
    Activate(0);
    EXPECT_TRUE(fixture::WaitForLoads(*host, 4)) << host->Stdout();
}

TEST_F(PortalShortcutTest, ASessionTheDesktopClosesIsReportedAndTapsStillWork) {
    StartPortal();
    auto host = StartHost();
    ASSERT_TRUE(host->WaitForStderr(kBound, 10)) << host->Stderr();
    kill(backend->pid(), SIGUSR2);
    ASSERT_TRUE(backend->WaitForStdout("closed\n", 10)) << backend->Stdout();
    EXPECT_TRUE(host->WaitForStderr(
        "F5 sources: no desktop portal shortcut (the desktop portal closed the session)\n", 10))
        << host->Stderr() << frontend->Stderr();
    ExpectTapReloads(*host);
    EXPECT_TRUE(host->Running());
}

TEST_F(PortalShortcutTest, WithoutAPortalTheHostStartsAndSaysSo) {
    auto host = StartHost();
    EXPECT_TRUE(
        host->WaitForStderr("F5 sources: no desktop portal shortcut (no desktop portal: ", 30))
        << host->Stderr();
    EXPECT_EQ(fixture::CountLoads(*host), 1u);
    ExpectTapReloads(*host);
}

TEST_F(PortalShortcutTest, WithoutASessionBusTheHostStartsAndSaysSo) {
    auto host = fixture::StartKeyedHost(
        FXHOST_BINARY, directory.path(),
        {"DISPLAY=" + server.display_name(), runtime.variable(), "XDG_SESSION_TYPE=wayland",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime.path() + "/no-bus"});
    EXPECT_NE(host->Stderr().find("; no desktop portal shortcut (no session bus: "),
              std::string::npos)
        << host->Stderr();
    ExpectTapReloads(*host);
}

struct RefusalCase {
    const char* name;
    const char* backend_option;
    const char* line;
    // What the backend says when told to activate the shortcut afterwards.
    const char* activation;
};

const RefusalCase kRefusalCases[] = {
    {"RefusedSession", "--refuse-session",
     "F5 sources: no desktop portal shortcut (the portal refused a session)\n",
     "nothing bound to activate\n"},
    {"FailedBinding", "--fail-bind",
     "F5 sources: no desktop portal shortcut (the portal refused the shortcut)\n", "activated\n"},
};

class PortalRefusalTest : public PortalShortcutTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PortalRefusalTest, HostSaysWhyAndKeepsTheOtherSources) {
    StartPortal({GetParam().backend_option});
    auto host = StartHost();
    EXPECT_TRUE(host->WaitForStderr(GetParam().line, 10)) << host->Stderr();
    // A shortcut the portal refused reloads nothing, even if it fires.
    kill(backend->pid(), SIGUSR1);
    ASSERT_TRUE(backend->WaitForStdout(GetParam().activation, 10)) << backend->Stdout();
    ExpectTapReloads(*host);
    EXPECT_EQ(fixture::CountLoads(*host), 2u);
    EXPECT_TRUE(host->Running());
}

INSTANTIATE_TEST_SUITE_P(Cases, PortalRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalShortcutTest, AnX11SessionLeavesThePortalAlone) {
    StartPortal();
    auto host = StartHost("x11");
    // Past its start: a tap has been read.
    ExpectTapReloads(*host);
    EXPECT_EQ(backend->Stdout(), "ready\n");
    EXPECT_EQ(host->Stderr().find("portal"), std::string::npos) << host->Stderr();
    EXPECT_NE(host->Stderr().find("F5 sources: keys from any window (XInput2 raw events); "),
              std::string::npos)
        << host->Stderr();
}

}  // namespace
