// The host's start-up failures as a person meets them: the line that says
// why, right before the host's own ERROR line where it has one, and the exit
// code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "host_fixture.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void PutField(std::ofstream& out, const std::string& field) {
    out.put(static_cast<char>(field.size() >> 8)).put(static_cast<char>(field.size() & 0xff));
    out << field;
}

// An Xauthority file with one MIT-MAGIC-COOKIE-1 for any address and
// display, for a server that then refuses every client without it.
std::string WriteCookieFile(const std::string& directory) {
    const std::string path = directory + "/server.auth";
    std::ofstream out(path, std::ios::binary);
    out.put('\xff').put('\xff');  // FamilyWild
    PutField(out, "");
    PutField(out, "");
    PutField(out, "MIT-MAGIC-COOKIE-1");
    PutField(out, "0123456789abcdef");
    return path;
}

// A display that no server has: neither of its sockets exists.
std::string UnusedDisplay() {
    for (int number = 999; number > 900; --number) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            return ":" + std::to_string(number);
    }
    return "";
}

struct Failure {
    const char* what;
    std::string program;
    std::vector<std::string> environment;  // changes for the host, as ChildProcess takes them
    std::vector<std::string> last_lines;   // the reason, then the host's own line if any
};

// The host binary copied into DIR/bin, as an installation holds it, and
// beside it, when `worker_mode` is given, a worker file of that mode.
std::string InstalledHost(const std::string& directory, std::optional<fs::perms> worker_mode) {
    fs::create_directories(directory + "/bin");
    const std::string host = directory + "/bin/fxhost";
    fs::copy_file(FXHOST_BINARY, host);
    if (worker_mode) {
        const std::string worker = directory + "/bin/fxhost-compiler";
        fs::copy_file(fs::path(FXHOST_BINARY).parent_path() / "fxhost-compiler", worker);
        fs::permissions(worker, *worker_mode);
    }
    return host;
}

class StartupFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(refusing_server.running());
        ASSERT_FALSE(unused_display.empty());
        directory.WriteShader(fixture::kGradientShader);
    }

    fixture::WorkingDirectory directory;
    fixture::XvfbServer server;
    fixture::XvfbServer refusing_server{{"-auth", WriteCookieFile(directory.path())}};
    const std::string unused_display = UnusedDisplay();
};

TEST_F(StartupFailureTest, EachSaysWhyAndExitsWithOne) {
    const std::string unused_number = unused_display.substr(1);
    const std::string display = "DISPLAY=" + server.display_name();
    fixture::WorkingDirectory no_worker;
    fixture::WorkingDirectory unrunnable_worker;
    const Failure cases[] = {
        {"no DISPLAY",
         FXHOST_BINARY,
         {"DISPLAY"},
         {"Cannot open an X display: DISPLAY is not set", "ERROR : Can't Create Window"}},
        {"an empty DISPLAY",
         FXHOST_BINARY,
         {"DISPLAY="},
         {"Cannot open an X display: DISPLAY is not set", "ERROR : Can't Create Window"}},
        {"a display that does not exist",
         FXHOST_BINARY,
         {"DISPLAY=" + unused_display},
         {"Cannot open the X display '" + unused_display +
              "': unreachable, nothing listens at /tmp/.X11-unix/X" + unused_number +
              " (No such file or directory)",
          "ERROR : Can't Create Window"}},
        {"not a display name",
         FXHOST_BINARY,
         {"DISPLAY=nonsense"},
         {"Cannot open the X display 'nonsense': not a display name (expected "
          "[HOST]:NUMBER[.SCREEN])",
          "ERROR : Can't Create Window"}},
        {"a server that refuses us",
         FXHOST_BINARY,
         {"DISPLAY=" + refusing_server.display_name(), "XAUTHORITY=/nonexistent"},
         {"Cannot open the X display '" + refusing_server.display_name() +
              "': refused by the X server: Authorization required, but no authorization "
              "protocol specified",
          "ERROR : Can't Create Window"}},
        // Mesa then offers OpenGL 2.1 at most, as an old driver would.
        {"a driver without OpenGL 3.3",
         FXHOST_BINARY,
         {display, "MESA_GL_VERSION_OVERRIDE=2.1"},
         {"Direct3D9: CreateDevice: no OpenGL 3.3 core context for this window: "
          "glXCreateContextAttribsARB for OpenGL 3.3 failed: GLXBadFBConfig",
          "ERROR : CreateDevice"}},
        // An installed host without its worker, neither beside it nor installed.
        {"a worker that is missing",
         InstalledHost(no_worker.path(), std::nullopt),
         {display},
         {"Cannot start the shader compiler: " + no_worker.path() +
          "/libexec/fxhost/fxhost-compiler is missing"}},
        {"a worker that is not executable",
         InstalledHost(unrunnable_worker.path(), fs::perms::owner_read | fs::perms::owner_write),
         {display},
         {"Cannot start the shader compiler: " + unrunnable_worker.path() +
          "/bin/fxhost-compiler cannot be run: Permission denied"}},
    };
    for (const Failure& failure : cases) {
        SCOPED_TRACE(failure.what);
        fixture::ChildProcess host(failure.program, {}, directory.path(), failure.environment);
        EXPECT_EQ(host.Wait(60), 1);
        const std::vector<std::string> lines = Lines(host.Stderr());
        ASSERT_GE(lines.size(), failure.last_lines.size()) << host.Stderr();
        EXPECT_EQ(std::vector<std::string>(lines.end() - failure.last_lines.size(), lines.end()),
                  failure.last_lines)
            << host.Stderr();
        EXPECT_EQ(host.Stdout(), "");
    }
}

}  // namespace
