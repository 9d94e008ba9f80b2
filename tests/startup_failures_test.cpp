// The host's start-up failures as a person meets them: the line that says
// why, right before the host's own ERROR line, and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "host_fixture.h"
#include "xvfb_server.h"

namespace {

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
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            return ":" + std::to_string(number);
    }
    return "";
}

struct Failure {
    const char* what;
    std::vector<std::string> environment;  // changes for the host, as ChildProcess takes them
    std::string reason;                    // the whole line before the last
    std::string fixed_line;                // the host's own, last
};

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

TEST_F(StartupFailureTest, EachSaysWhyBeforeTheHostsLineAndExitsWithOne) {
    const std::string unused_number = unused_display.substr(1);
    const Failure cases[] = {
        {"no DISPLAY",
         {"DISPLAY"},
         "Cannot open an X display: DISPLAY is not set",
         "ERROR : Can't Create Window"},
        {"an empty DISPLAY",
         {"DISPLAY="},
         "Cannot open an X display: DISPLAY is not set",
         "ERROR : Can't Create Window"},
        {"a display that does not exist",
         {"DISPLAY=" + unused_display},
         "Cannot open the X display '" + unused_display +
             "': unreachable, nothing listens at /tmp/.X11-unix/X" + unused_number +
             " (No such file or directory)",
         "ERROR : Can't Create Window"},
        {"not a display name",
         {"DISPLAY=nonsense"},
         "Cannot open the X display 'nonsense': not a display name (expected "
         "[HOST]:NUMBER[.SCREEN])",
         "ERROR : Can't Create Window"},
        {"a server that refuses us",
         {"DISPLAY=" + refusing_server.display_name(), "XAUTHORITY=/nonexistent"},
         "Cannot open the X display '" + refusing_server.display_name() +
             "': refused by the X server: Authorization required, but no authorization "
             "protocol specified",
         "ERROR : Can't Create Window"},
        // Mesa then offers OpenGL 2.1 at most, as an old driver would.
        {"a driver without OpenGL 3.3",
         {"DISPLAY=" + server.display_name(), "MESA_GL_VERSION_OVERRIDE=2.1"},
         "Direct3D9: CreateDevice: no OpenGL 3.3 core context for this window: "
         "glXCreateContextAttribsARB for OpenGL 3.3 failed: GLXBadFBConfig",
         "ERROR : CreateDevice"},
    };
    for (const Failure& failure : cases) {
        SCOPED_TRACE(failure.what);
        fixture::ChildProcess host(FXHOST_BINARY, {}, directory.path(), failure.environment);
        EXPECT_EQ(host.Wait(60), 1);
        const std::vector<std::string> lines = Lines(host.Stderr());
        ASSERT_GE(lines.size(), 2u) << host.Stderr();
        EXPECT_EQ(lines[lines.size() - 2], failure.reason) << host.Stderr();
        EXPECT_EQ(lines.back(), failure.fixed_line) << host.Stderr();
        EXPECT_EQ(host.Stdout(), "");
    }
}

}  // namespace
