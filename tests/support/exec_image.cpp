/*
 * Prepares the argument and environment arrays for execve, so that the forked child only has to
 * call Exec. The constructor copies this process's environment and applies the changes to it in
 * order.
 */
#include "exec_image.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

extern char** environ;

namespace fixture {

namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ExecImage::ExecImage(std::string program, std::vector<std::string> argv,
                     const std::vector<std::string>& environment_changes)
    : program_(std::move(program)), argv_text_(std::move(argv)) {
    for (char** entry = environ; *entry; ++entry) environment_text_.emplace_back(*entry);
    for (const std::string& change : environment_changes) {
        const std::string name = NameOf(change);
        // Old entries go first for both forms, so a set replaces instead of duplicating and, of
        // two changes to one name, the later wins.
        environment_text_.erase(
            std::remove_if(environment_text_.begin(), environment_text_.end(),
                           [&](const std::string& entry) { return NameOf(entry) == name; }),
            environment_text_.end());
        if (change.find('=') != std::string::npos) environment_text_.push_back(change);
    }
    // The pointers are taken last, since growing the vectors of strings afterwards could leave
    // them dangling.
    argv_ = Pointers(argv_text_);
    envp_ = Pointers(environment_text_);
}

void ExecImage::Exec() {
    execve(program_.c_str(), argv_.data(), envp_.data());
    _exit(127);
}

}  // namespace fixture
