// What a forked child hands to execve, built before the fork: the parent runs
// threads (a child's terminal reader, the device's), so between fork and exec
// the child may only make async-signal-safe calls, and setenv or a vector
// allocates.
#pragma once

#include <string>
#include <vector>

namespace fixture {

class ExecImage {
public:
    // `argv` starts with the program's name as it is to see it;
    // `environment_changes` are "NAME=value" to set and "NAME" alone to
    // remove, applied to this process's environment.
    ExecImage(std::string program, std::vector<std::string> argv,
              const std::vector<std::string>& environment_changes);
    ExecImage(const ExecImage&) = delete;
    ExecImage& operator=(const ExecImage&) = delete;

    // In the child: replaces the process, or ends it with 127.
    [[noreturn]] void Exec();

private:
    std::string program_;
    std::vector<std::string> argv_text_;
    std::vector<std::string> environment_text_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace fixture
