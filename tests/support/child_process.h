// A program started by a test, its standard output on a terminal (so it is
// line buffered, as on a console) and its standard error in a file, with a
// bounded wait for its end.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace fixture {

class ChildProcess {
public:
    // Starts program with argv in directory; environment changes are
    // "NAME=value" to set, "NAME" alone to remove.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit code, or -1 when it did not end within the time (it is then
    // killed) or was ended by a signal.
    int Wait(double seconds);
    bool Running();
    std::string Stdout() const;
    std::string Stderr() const;
    // Wait until standard output or error contains text; false on timeout.
    bool WaitForStdout(const std::string& text, double seconds) const;
    bool WaitForStderr(const std::string& text, double seconds) const;

private:
    void ReadTerminal();
    static bool WaitForText(const std::function<std::string()>& read, const std::string& text,
                            double seconds);

    pid_t pid_ = -1;
    int exit_code_ = -1;
    bool ended_ = false;
    int terminal_ = -1;
    std::string stderr_path_;
    mutable std::mutex output_lock_;
    std::string output_;
    std::thread reader_;
    std::atomic<bool> reader_done_{false};
    std::atomic<bool> stop_reading_{false};
};

}  // namespace fixture
