// The display probe against small stand-in servers on a display's socket,
// each answering the connection setup one way: what the probe makes of it
// decides the line a person reads and whether the host tries again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win32/x11_display_probe.h"

namespace {

using stand_in::win32::DisplayAnswer;
using stand_in::win32::ProbeDisplay;

// One connection accepted on display `number`'s abstract socket, handled by
// `answer`, then closed.
class OneShotServer {
public:
    // Binds and listens on the caller's thread, before the accepting thread starts, so a probe
    // made right after construction finds the socket there and at worst waits in the backlog. If
    // either call fails no thread is started, and listening() is how a test finds out.
    OneShotServer(int number, std::function<void(int)> answer) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name starts at the second byte: the zero left in the first is what puts a Unix
        // socket in Linux's abstract namespace, so no file is created.
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        // Every byte within this length belongs to an abstract name, so it must stop at the last
        // character. For display 899 the path has 19 characters, giving 2 + 1 + 19 = 22; passing
        // the whole struct's size would bind a different name.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        listening_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     listen(listener_, 1) == 0;
        if (!listening_) return;
        thread_ = std::thread([this, answer] {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            answer(client);
            close(client);
        });
    }
    // The join comes first so the descriptor stays open while accept may be using it. It returns
    // once a client has connected and been answered, so each listening server needs one probe.
    ~OneShotServer() {
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    bool listening() const { return listening_; }

private:
    int listener_ = -1;
    bool listening_ = false;
    std::thread thread_;
};

// The 12-byte setup request and whatever authorization follows it.
void ReadSetupRequest(int client) {
    unsigned char request[12];
    if (recv(client, request, sizeof request, MSG_WAITALL) != sizeof request) return;
    // Both lengths arrive low byte first and are padded to a multiple of four on the wire. An
    // 18-byte name and 16 bytes of data therefore leave 20 + 16 = 36 bytes to read.
    const size_t name = ((request[6] | request[7] << 8) + 3u) & ~3u;
    const size_t data = ((request[8] | request[9] << 8) + 3u) & ~3u;
    std::vector<unsigned char> rest(name + data);
    if (!rest.empty()) recv(client, rest.data(), rest.size(), MSG_WAITALL);
}

// Builds an eight-byte header followed by the reason, padded with zeros. The header holds the true
// length in byte 1 and the padded length in four-byte units in byte 6: "Authentication required"
// has 23 characters, so 23 and 24 / 4 = 6. Both are single bytes, so reasons must stay short.
void Reply(int client, unsigned char status, const std::string& reason) {
    const size_t padded = (reason.size() + 3) & ~size_t{3};
    std::vector<unsigned char> reply(8 + padded, 0);
    reply[0] = status;
    reply[1] = static_cast<unsigned char>(reason.size());
    reply[2] = 11;
    reply[6] = static_cast<unsigned char>(padded / 4);
    std::memcpy(reply.data() + 8, reason.data(), reason.size());
    // If the client has already gone, the flag makes send fail instead of raising SIGPIPE, which
    // would end the whole test program.
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// Looks for socket files from 899 down to 801 and gives -1 when every number has one, which
// callers must check.
int UnusedDisplayNumber() {
    for (int number = 899; number > 800; --number) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) return number;
    }
    return -1;
}

TEST(X11DisplayProbe, TellsWhatTheServerAnsweredTheSetup) {
    const struct {
        const char* what;
        std::function<void(int)> server;
        DisplayAnswer answer;
        std::string detail;
    } cases[] = {
        {"closed as it opened", [](int) {}, DisplayAnswer::kDropped,
         "the X server at /tmp/.X11-unix/X@ closed the connection before answering it"},
        {"refused with a reason",
         [](int client) {
             // The reason sent here ends in a newline and the expected detail does not, so the
             // probe has to trim it.
             ReadSetupRequest(client);
             Reply(client, 0, "Maximum number of clients reached\n");
         },
         DisplayAnswer::kRefused, "Maximum number of clients reached"},
        {"asked for more authentication",
         [](int client) {
             ReadSetupRequest(client);
             Reply(client, 2, "Authentication required");
         },
         DisplayAnswer::kRefused, "Authentication required"},
        {"accepted",
         [](int client) {
             ReadSetupRequest(client);
             Reply(client, 1, "");
         },
         DisplayAnswer::kAccepted, "the X server at /tmp/.X11-unix/X@"},
    };
    const int number = UnusedDisplayNumber();
    ASSERT_GT(number, 0);
    const std::string name = ":" + std::to_string(number);
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        std::string detail = expected.detail;
        // The '@' in an expected text stands for the display number, which is known only at run
        // time.
        if (const size_t at = detail.find('@'); at != std::string::npos)
            detail.replace(at, 1, std::to_string(number));
        // Created anew on each pass: its destructor frees the socket name before the next case
        // binds the same one.
        OneShotServer server(number, expected.server);
        ASSERT_TRUE(server.listening());
        const stand_in::win32::DisplayProbe probe = ProbeDisplay(name.c_str());
        EXPECT_EQ(probe.answer, expected.answer);
        EXPECT_EQ(probe.detail, detail);
    }
}

TEST(X11DisplayProbe, NamesWhatIsWrongWithoutAServer) {
    const int number = UnusedDisplayNumber();
    ASSERT_GT(number, 0);
    const std::string unused = ":" + std::to_string(number);
    // Null is tried apart from the table, whose std::string names cannot hold it.
    EXPECT_EQ(ProbeDisplay(nullptr).answer, DisplayAnswer::kNotSet);
    const struct {
        std::string name;
        DisplayAnswer answer;
    } cases[] = {
        {"", DisplayAnswer::kNotSet},
        {"no-colon", DisplayAnswer::kBadName},
        {":x", DisplayAnswer::kBadName},
        {unused, DisplayAnswer::kUnreachable},
        {"unix" + unused, DisplayAnswer::kUnreachable},
        {unused + ".0", DisplayAnswer::kUnreachable},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(ProbeDisplay(expected.name.c_str()).answer, expected.answer);
    }
}

}  // namespace
