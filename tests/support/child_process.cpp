#include "child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "exec_image.h"
#include "file_text.h"

namespace fixture {

namespace {

std::string TempPath(const char* what) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/fxhost-child-%s-XXXXXX", what);
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory,
                           const std::vector<std::string>& environment)
    : stderr_path_(TempPath("err")) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ExecImage image(program, std::move(argv), environment);
    termios raw{};
    cfmakeraw(&raw);
    pid_ = forkpty(&terminal_, nullptr, &raw, nullptr);
    if (pid_ != 0) {
        if (pid_ > 0) reader_ = std::thread(&ChildProcess::ReadTerminal, this);
        return;
    }
    int err = open(stderr_path_.c_str(), O_WRONLY | O_TRUNC);
    int in = open("/dev/null", O_RDONLY);
    dup2(err, STDERR_FILENO);
    dup2(in, STDIN_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    image.Exec();
}

ChildProcess::~ChildProcess() {
    if (started() && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    stop_reading_ = true;
    if (reader_.joinable()) reader_.join();
    if (terminal_ >= 0) close(terminal_);
    unlink(stderr_path_.c_str());
}

// Drains the terminal so the child never blocks on a full one; ends when the
// child's side closes.
void ChildProcess::ReadTerminal() {
    char buffer[4096];
    while (!stop_reading_) {
        pollfd ready{terminal_, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) continue;
        ssize_t got = read(terminal_, buffer, sizeof buffer);
        if (got <= 0) {
            reader_done_ = true;
            return;
        }
        std::lock_guard<std::mutex> hold(output_lock_);
        output_.append(buffer, static_cast<size_t>(got));
    }
    reader_done_ = true;
}

bool ChildProcess::Running() {
    if (!started() || ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

int ChildProcess::Wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            ended_ = true;
            exit_code_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What the child wrote last may still be in the terminal.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!reader_done_ && std::chrono::steady_clock::now() < drained)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exit_code_;
}

std::string ChildProcess::Stdout() const {
    std::lock_guard<std::mutex> hold(output_lock_);
    return output_;
}

std::string ChildProcess::Stderr() const { return fixture::FileText(stderr_path_); }

bool ChildProcess::WaitForStdout(const std::string& text, double seconds) const {
    return WaitForText([this] { return Stdout(); }, text, seconds);
}

bool ChildProcess::WaitForStderr(const std::string& text, double seconds) const {
    return WaitForText([this] { return Stderr(); }, text, seconds);
}

bool ChildProcess::WaitForText(const std::function<std::string()>& read, const std::string& text,
                               double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (read().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace fixture
