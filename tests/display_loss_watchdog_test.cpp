// The last resort after the X server goes away: a host stuck in a call that
// never returns still ends, with the display-loss exit code, and what it
// printed before still reaches its reader. Run in a forked child that then
// blocks for good, as Xlib can.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "win32/display_loss_watchdog.h"

namespace {

struct Child {
    pid_t pid = -1;
    int output = -1;  // the child's stdout
};

// A child that prints a line without flushing, reports the display lost if
// `armed`, and then never returns.
Child StartStuckChild(bool armed) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        std::printf("Load Shader.\n");
        if (armed) stand_in::win32::ArmDisplayLossWatchdog(3);
        stand_in::win32::NoteDisplayLost();
        for (;;) pause();
    }
    close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

// The exit code, or -1 when the child is still running after `seconds`.
int WaitFor(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        poll(nullptr, 0, 50);
    }
    return -1;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

TEST(DisplayLossWatchdogTest, EndsAStuckHostWithTheExitCodeAndItsOutput) {
    const Child child = StartStuckChild(true);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(WaitFor(child.pid, 20), 3);
    EXPECT_EQ(ReadAll(child.output), "Load Shader.\n");
}

// Tests lose displays on purpose and go on; only the host's own entry arms it.
TEST(DisplayLossWatchdogTest, DoesNothingUnlessArmed) {
    const Child child = StartStuckChild(false);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(WaitFor(child.pid, 5), -1);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.output);
}

}  // namespace
