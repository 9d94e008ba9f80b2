// `make install` into a scratch prefix: every command in bin/ with its
// manual page, the worker among the host's private programs, the desktop
// entry portals know the host by, and an installed command that finds the
// installed worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::ChildProcess install(
            "/usr/bin/cmake", {"--install", BUILD_DIR, "--prefix", prefix.path()}, prefix.path());
        ASSERT_EQ(install.Wait(60), 0) << install.Stdout();
    }
    fixture::WorkingDirectory prefix;
};

TEST_F(InstallTest, EveryCommandHasItsManualPageAndTheWorkerIsPrivate) {
    std::vector<std::string> commands;
    for (const fs::directory_entry& entry : fs::directory_iterator(prefix.path() + "/bin"))
        commands.push_back(entry.path().filename().string());
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands,
              (std::vector<std::string>{"fxcompile", "fxhost", "fxhost-key", "fxrender"}));
    for (const std::string& command : commands) {
        EXPECT_TRUE(fs::is_regular_file(prefix.path() + "/share/man/man1/" + command + ".1"))
            << command;
    }
    const fs::path worker = prefix.path() + "/" WORKER_DIR "/fxhost-compiler";
    ASSERT_TRUE(fs::is_regular_file(worker));
    EXPECT_NE(fs::status(worker).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallTest, PortalsFindTheDesktopEntry) {
    // Portals know a host application by the name of its desktop entry.
    std::ifstream entry(prefix.path() + "/share/applications/" FXHOST_APP_ID ".desktop");
    ASSERT_TRUE(entry.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(entry, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Desktop Entry]");
    for (const char* wanted : {"Type=Application", "Exec=fxhost", "Terminal=true"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted;
}

// fxrender starts the same worker the host does, found the same way, and
// needs no display.
TEST_F(InstallTest, AnInstalledCommandFindsTheInstalledWorker) {
    fixture::WorkingDirectory work;
    work.WriteShader(fixture::kGradientShader);
    fixture::ChildProcess render(prefix.path() + "/bin/fxrender",
                                 {"--time", "0", "-o", "frame.png"}, work.path());
    ASSERT_EQ(render.Wait(60), 0) << render.Stderr();
    EXPECT_EQ(render.Stderr().find("fxhost-compiler"), std::string::npos) << render.Stderr();
    EXPECT_TRUE(fs::is_regular_file(work.path() + "/frame.png"));
}

}  // namespace
