// fxhost-key's socket, in process: the request format, the private
// directory, and what a host takes from its socket and what it drops.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime_directory.h"
#include "win32/async_key_state.h"
#include "win32/key_sources/key_sources.h"
#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_listener.h"
#include "win32/key_sources/tap_request.h"
#include "win32/key_sources/tap_sender.h"
#include "win32_api.h"

namespace {

using namespace stand_in::win32::key_sources;

struct RequestCase {
    const char* name;
    std::string bytes;
    int virtual_key;
};

const RequestCase kRequestCases[] = {
    {"F5", "tap F5\n", VK_F5},
    {"F1", "tap F1\n", VK_F1},
    {"F24", "tap F24\n", VK_F1 + 23},
    {"NoLineEnd", "tap F5", 0},
    {"TwoLineEnds", "tap F5\n\n", 0},
    {"LowerCase", "tap f5\n", 0},
    {"OtherVerb", "TAP F5\n", 0},
    {"F0", "tap F0\n", 0},
    {"F25", "tap F25\n", 0},
    {"LeadingZero", "tap F05\n", 0},
    {"Letter", "tap A\n", 0},
    {"Empty", "", 0},
    {"EmbeddedNul", std::string("tap F\0\n", 7), 0},
    {"TooLong", "tap F5" + std::string(64, ' ') + "\n", 0},
};

class TapRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(TapRequestTest, OnlyWellFormedRequestsNameAKey) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(ParseTapRequest(c.bytes.data(), c.bytes.size()), c.virtual_key);
}

INSTANTIATE_TEST_SUITE_P(Cases, TapRequestTest, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TapRequestTest, WhatTheToolSendsIsWhatTheHostReads) {
    for (const char* name : {"F1", "F5", "F12", "F24"}) {
        const std::string request = TapRequest(name);
        EXPECT_EQ(ParseTapRequest(request.data(), request.size()), VirtualKeyFromName(name));
        EXPECT_NE(VirtualKeyFromName(name), 0) << name;
    }
}

TEST(ControlRequestTest, CarriesOneLineOfPrintableTextEachWay) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string text;
    };
    const Case cases[] = {
        {"clock pause\n", true, "pause"},
        {"clock seek +2.5\n", true, "seek +2.5"},
        {"clock shot /tmp/a b.png\n", true, "shot /tmp/a b.png"},
        {"clock pause", false, ""},
        {"clock \n", false, ""},
        {"clock pa\tuse\n", false, ""},
        {"clock pause\n\n", false, ""},
        {"CLOCK pause\n", false, ""},
        {"tap F5\n", false, ""},
        {"clock " + std::string(kMaxRequestSize, 'x') + "\n", false, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(ParseControlRequest(c.bytes.data(), c.bytes.size(), &text), c.valid) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(text, c.text);
        }
    }
    const std::string request = ControlRequest("step -3");
    std::string text;
    ASSERT_TRUE(ParseControlRequest(request.data(), request.size(), &text));
    EXPECT_EQ(text, "step -3");
    for (bool done : {true, false}) {
        const std::string reply = ControlReply(done, "c0.x = 1.5000");
        bool read_done = !done;
        std::string line;
        ASSERT_TRUE(ParseControlReply(reply.data(), reply.size(), &read_done, &line));
        EXPECT_EQ(read_done, done);
        EXPECT_EQ(line, "c0.x = 1.5000");
    }
}

TEST(TapDirectoryTest, IsMadePrivateUnderTheRuntimeDirectory) {
    fixture::RuntimeDirectory runtime;
    EXPECT_EQ(FindTapDirectory(false).path, "");
    const TapDirectory made = FindTapDirectory(true);
    ASSERT_EQ(made.path, runtime.tap_directory()) << made.problem;
    struct stat facts {};
    ASSERT_EQ(stat(made.path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_EQ(FindTapDirectory(false).path, made.path);
}

TEST(TapDirectoryTest, RefusesADirectoryOthersCanEnterOrASymlink) {
    fixture::RuntimeDirectory runtime;
    ASSERT_EQ(mkdir(runtime.tap_directory().c_str(), 0755), 0);
    chmod(runtime.tap_directory().c_str(), 0755);
    TapDirectory open = FindTapDirectory(true);
    EXPECT_EQ(open.path, "");
    EXPECT_NE(open.problem.find("open to other users"), std::string::npos) << open.problem;

    rmdir(runtime.tap_directory().c_str());
    const std::string elsewhere = runtime.path() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), runtime.tap_directory().c_str()), 0);
    TapDirectory linked = FindTapDirectory(true);
    EXPECT_EQ(linked.path, "");
    EXPECT_NE(linked.problem.find("not a directory"), std::string::npos) << linked.problem;
}

TEST(TapDirectoryTest, WithoutARuntimeDirectoryFallsBackToOneOfTheUsersOwnInTmp) {
    fixture::RuntimeDirectory runtime;
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    const std::string expected = "/tmp/fxhost-" + std::to_string(geteuid());
    TapDirectory found = FindTapDirectory(false);
    EXPECT_EQ(found.path.empty() ? found.problem.substr(0, expected.size()) : found.path, expected);
}

// A socket bound where a host's would be, closed without removing it: what a
// host that was killed leaves behind.
void LeaveStaleSocket(const std::string& path) {
    sockaddr_un address;
    ASSERT_TRUE(MakeSocketAddress(path, &address));
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

void SendRaw(const std::string& path, const std::string& bytes) {
    sockaddr_un address;
    ASSERT_TRUE(MakeSocketAddress(path, &address));
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
              ssize_t(bytes.size()));
    close(fd);
}

class TapListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = FindTapDirectory(true).path;
        ASSERT_FALSE(directory.empty());
    }
    std::unique_ptr<TapListener> Listen(uid_t peer = geteuid()) {
        std::string problem;
        auto listener = TapListener::Open(directory, peer, &problem);
        EXPECT_TRUE(listener) << problem;
        return listener;
    }
    void Drain(TapListener& listener) {
        listener.Drain([this](int key) { taps.push_back(key); },
                       [this](const std::string& text, const std::string& reply_to) {
                           controls.push_back({text, reply_to});
                       },
                       [this](const std::string& line) { reports.push_back(line); });
    }
    int Send() { return SendTap(directory, TapRequest("F5")).hosts_reached; }

    fixture::RuntimeDirectory runtime;
    std::string directory;
    std::vector<int> taps;
    struct Control {
        std::string text;
        std::string reply_to;
    };
    std::vector<Control> controls;
    std::vector<std::string> reports;
};

TEST_F(TapListenerTest, SocketIsTheUsersAloneAndGoesWithTheListener) {
    std::string path;
    {
        auto listener = Listen();
        path = listener->path();
        EXPECT_EQ(path, TapSocketPath(directory, getpid()));
        struct stat facts {};
        ASSERT_EQ(stat(path.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISSOCK(facts.st_mode));
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TapListenerTest, ATapArrivesOnce) {
    auto listener = Listen();
    EXPECT_EQ(Send(), 1);
    Drain(*listener);
    EXPECT_EQ(taps, std::vector<int>{VK_F5});
    Drain(*listener);
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TapListenerTest, ABurstNeverBlocksTheSenderAndReadsAsOnePressPerQuery) {
    auto listener = Listen();
    // Far more than the kernel queues for a datagram socket.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Send(), 1);
    stand_in::win32::AsyncKeyState keys;
    listener->Drain([&keys](int key) { keys.Tap(key); },
                    [](const std::string&, const std::string&) {}, [](const std::string&) {});
    EXPECT_EQ(keys.Query(VK_F5), 0x0001);
    EXPECT_EQ(keys.Query(VK_F5), 0);

    // Still listening afterwards.
    EXPECT_EQ(Send(), 1);
    Drain(*listener);
    EXPECT_EQ(taps, std::vector<int>{VK_F5});
}

TEST_F(TapListenerTest, ARequestFromAnotherUserIsDroppedWithALine) {
    // The credentials the kernel attaches are ours, so a listener expecting
    // another uid sees exactly what another user's request would look like.
    auto listener = Listen(geteuid() + 1);
    EXPECT_EQ(Send(), 1);
    Drain(*listener);
    EXPECT_TRUE(taps.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "fxhost-key: dropped a request from uid " + std::to_string(geteuid()) +
                              ", not this user's\n");
}

TEST_F(TapListenerTest, AnotherUserCannotReachTheSocketAtAll) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto listener = Listen();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(SendTap(directory, TapRequest("F5")).hosts_reached == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Drain(*listener);
    EXPECT_TRUE(taps.empty());
}

TEST_F(TapListenerTest, GarbageIsDroppedWithALineAndTheNextRequestStillCounts) {
    auto listener = Listen();
    const std::vector<std::string> garbage = {"",
                                              "hello",
                                              "tap F5",
                                              std::string(4096, 'x'),
                                              "tap F5\n" + std::string(100, '\n'),
                                              "clock pause",
                                              "clock \x01\n",
                                              "clock " + std::string(5000, 'x') + "\n"};
    for (const std::string& bytes : garbage) SendRaw(listener->path(), bytes);
    Drain(*listener);
    EXPECT_TRUE(taps.empty());
    EXPECT_TRUE(controls.empty());
    ASSERT_EQ(reports.size(), garbage.size());
    EXPECT_EQ(reports[3], "fxhost-key: dropped a malformed request of 4096 bytes\n");

    EXPECT_EQ(Send(), 1);
    Drain(*listener);
    EXPECT_EQ(taps, std::vector<int>{VK_F5});
}

TEST_F(TapListenerTest, AControlRequestIsAnsweredToItsSender) {
    auto listener = Listen();
    ControlDelivery delivery;
    std::thread sender([&] { delivery = SendControl(directory, ControlRequest("status"), 30.0); });
    // The sender waits for the answer; the request arrives meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (controls.empty() && std::chrono::steady_clock::now() < deadline) {
        Drain(*listener);
        std::this_thread::yield();
    }
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].text, "status");
    EXPECT_EQ(controls[0].reply_to.rfind(directory + "/", 0), 0u) << controls[0].reply_to;
    EXPECT_FALSE(IsTapSocketName(controls[0].reply_to.substr(directory.size() + 1)));
    listener->Reply(controls[0].reply_to, ControlReply(true, "c0.x = 2.0000"));
    sender.join();
    EXPECT_EQ(delivery.hosts_reached, 1);
    ASSERT_EQ(delivery.answers.size(), 1u);
    EXPECT_EQ(delivery.answers[0].host_pid, getpid());
    EXPECT_TRUE(delivery.answers[0].done);
    EXPECT_EQ(delivery.answers[0].line, "c0.x = 2.0000");
    EXPECT_TRUE(reports.empty());
    // The sender's own socket goes with it.
    EXPECT_FALSE(std::filesystem::exists(controls[0].reply_to));
}

TEST_F(TapListenerTest, ADeadHostsSocketIsRemovedBySenderAndByTheNextHost) {
    const std::string dead = TapSocketPath(directory, 999999);
    LeaveStaleSocket(dead);
    TapDelivery delivery = SendTap(directory, TapRequest("F5"));
    EXPECT_EQ(delivery.hosts_reached, 0);
    EXPECT_EQ(delivery.stale_removed, 1);
    EXPECT_FALSE(std::filesystem::exists(dead));

    LeaveStaleSocket(dead);
    // Even one left at this process's own name, as after a reused pid.
    LeaveStaleSocket(TapSocketPath(directory, getpid()));
    auto listener = Listen();
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_EQ(Send(), 1);
    Drain(*listener);
    EXPECT_EQ(taps, std::vector<int>{VK_F5});
}

TEST_F(TapListenerTest, EveryHostGetsTheTap) {
    auto listener = Listen();
    // A second host's socket, bound by hand under another process id.
    const std::string other = TapSocketPath(directory, 999998);
    sockaddr_un address;
    ASSERT_TRUE(MakeSocketAddress(other, &address));
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(Send(), 2);
    Drain(*listener);
    EXPECT_EQ(taps, std::vector<int>{VK_F5});
    char bytes[32];
    const ssize_t got = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    EXPECT_EQ(std::string(bytes, got > 0 ? size_t(got) : 0), "tap F5\n");
    close(fd);
    unlink(other.c_str());
}

std::vector<std::string> reported_lines;
void RecordLine(const char* line) { reported_lines.push_back(line); }

TEST(KeySourcesTest, NamesItsSourcesOnceAndTurnsTapsIntoPresses) {
    fixture::RuntimeDirectory runtime;
    unsetenv("XDG_SESSION_TYPE");
    unsetenv("WAYLAND_DISPLAY");
    reported_lines.clear();
    stand_in::win32::AsyncKeyState keys;
    {
        KeySources sources("keys from any window", RecordLine);
        ASSERT_EQ(reported_lines.size(), 1u);
        EXPECT_EQ(reported_lines[0], "F5 sources: keys from any window; fxhost-key (" +
                                         TapSocketPath(runtime.tap_directory(), getpid()) + ")\n");
        EXPECT_EQ(SendTap(runtime.tap_directory(), TapRequest("F5")).hosts_reached, 1);
        sources.Poll([&keys](int key) { keys.Tap(key); },
                     [](const std::string&, const std::string&) {});
        EXPECT_EQ(keys.Query(VK_F5), 0x0001);
        EXPECT_EQ(keys.Query(VK_F5), 0);
    }
    EXPECT_EQ(reported_lines.size(), 1u);
}

TEST(KeySourcesTest, WithoutAPrivateDirectorySaysWhyAndStillWorks) {
    fixture::RuntimeDirectory runtime;
    ASSERT_EQ(mkdir(runtime.tap_directory().c_str(), 0777), 0);
    chmod(runtime.tap_directory().c_str(), 0777);
    reported_lines.clear();
    stand_in::win32::AsyncKeyState keys;
    KeySources sources("keys", RecordLine);
    ASSERT_EQ(reported_lines.size(), 1u);
    EXPECT_EQ(reported_lines[0], "F5 sources: keys; no fxhost-key (" + runtime.tap_directory() +
                                     " is open to other users)\n");
    sources.Poll([&keys](int key) { keys.Tap(key); },
                 [](const std::string&, const std::string&) {});
    EXPECT_EQ(keys.Query(VK_F5), 0);
}

}  // namespace
