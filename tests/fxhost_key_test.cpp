// fxhost-key against the host binary on its own X server, in a session that
// calls itself Wayland: each tap reloads once, a burst does no harm, and a
// host that was killed leaves nothing in the next one's way.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "host_fixture.h"
#include "keyed_host.h"
#include "runtime_directory.h"
#include "win32/key_sources/tap_request.h"
#include "win32/key_sources/tap_sender.h"
#include "xvfb_server.h"

namespace {

class FxhostKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        directory.WriteShader(fixture::kGradientShader);
    }
    std::vector<std::string> Environment() const {
        return {"DISPLAY=" + server.display_name(), runtime.variable(), "XDG_SESSION_TYPE=wayland",
                "DBUS_SESSION_BUS_ADDRESS"};
    }
    std::unique_ptr<fixture::ChildProcess> StartHost(const std::string& where) {
        return fixture::StartKeyedHost(FXHOST_BINARY, where, Environment());
    }
    // The tool as a shortcut binding runs it; its exit code.
    int Tap(std::string* errors = nullptr) {
        fixture::ChildProcess tool(FXHOST_KEY_BINARY, {"F5"}, directory.path(), Environment());
        const int exit_code = tool.Wait(10);
        if (errors) *errors = tool.Stderr();
        return exit_code;
    }
    fixture::XvfbServer server;
    fixture::RuntimeDirectory runtime{false};
    fixture::WorkingDirectory directory;
};

TEST_F(FxhostKeyTest, StartUpLineNamesTheSourcesAndEachTapReloadsOnce) {
    auto host = StartHost(directory.path());
    ASSERT_EQ(Tap(), 0);
    ASSERT_TRUE(fixture::WaitForLoads(*host, 2)) << host->Stdout();
    ASSERT_EQ(Tap(), 0);
    ASSERT_TRUE(fixture::WaitForLoads(*host, 3)) << host->Stdout();
    // A tap that reloaded twice would show by the third one's reload.
    ASSERT_EQ(Tap(), 0);
    ASSERT_TRUE(fixture::WaitForLoads(*host, 4)) << host->Stdout();
    EXPECT_EQ(fixture::CountLoads(*host), 4u);

    const std::string errors = host->Stderr();
    const std::string socket = fixture::HostSocket(runtime.tap_directory(), *host);
    EXPECT_NE(errors.find("F5 sources: keys while an XWayland window has the focus (XInput2 raw "
                          "events); "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("fxhost-key (" + socket + ")\n"), std::string::npos) << errors;
    EXPECT_TRUE(std::filesystem::exists(socket));
}

TEST_F(FxhostKeyTest, ABurstOfHundredTapsLeavesTheHostRunningAndListening) {
    auto host = StartHost(directory.path());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(stand_in::win32::key_sources::SendTap(
                      runtime.tap_directory(), stand_in::win32::key_sources::TapRequest("F5"))
                      .hosts_reached,
                  1);
    ASSERT_TRUE(fixture::WaitForLoads(*host, 2));
    EXPECT_LE(fixture::CountLoads(*host), 101u);
    const size_t after_burst = fixture::CountLoads(*host);
    ASSERT_EQ(Tap(), 0);
    EXPECT_TRUE(fixture::WaitForLoads(*host, after_burst + 1)) << host->Stdout();
    EXPECT_TRUE(host->Running());
}

TEST_F(FxhostKeyTest, EveryRunningHostGetsTheTap) {
    fixture::WorkingDirectory second;
    second.WriteShader(fixture::kGradientShader);
    auto first_host = StartHost(directory.path());
    auto second_host = StartHost(second.path());
    ASSERT_EQ(Tap(), 0);
    EXPECT_TRUE(fixture::WaitForLoads(*first_host, 2)) << first_host->Stdout();
    EXPECT_TRUE(fixture::WaitForLoads(*second_host, 2)) << second_host->Stdout();
}

TEST_F(FxhostKeyTest, AKilledHostLeavesNothingThatBreaksTheNextOne) {
    auto host = StartHost(directory.path());
    const std::string socket = fixture::HostSocket(runtime.tap_directory(), *host);
    kill(host->pid(), SIGKILL);
    host->Wait(10);
    ASSERT_TRUE(std::filesystem::exists(socket));

    std::string errors;
    EXPECT_EQ(Tap(&errors), 1);
    EXPECT_EQ(errors, "fxhost-key: no running host in " + runtime.tap_directory() + "\n");
    EXPECT_FALSE(std::filesystem::exists(socket));

    auto next = StartHost(directory.path());
    ASSERT_EQ(Tap(), 0);
    EXPECT_TRUE(fixture::WaitForLoads(*next, 2)) << next->Stdout();
}

TEST_F(FxhostKeyTest, WithoutAnyHostTheToolSaysSoAndFails) {
    std::string errors;
    EXPECT_EQ(Tap(&errors), 1);
    EXPECT_EQ(errors.rfind("fxhost-key: no running host (", 0), 0u) << errors;

    fixture::ChildProcess usage(FXHOST_KEY_BINARY, {"F99"}, directory.path(), Environment());
    EXPECT_EQ(usage.Wait(10), 2);
    EXPECT_EQ(
        usage.Stderr().rfind("fxhost-key: not a key or a request: F99\nusage: fxhost-key KEY", 0),
        0u)
        << usage.Stderr();
}

}  // namespace
