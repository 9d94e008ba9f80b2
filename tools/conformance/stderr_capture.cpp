#include "stderr_capture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace conformance {

StderrCapture::StderrCapture() {
    char name[] = "/tmp/fxconform-stderr-XXXXXX";
    file_fd_ = mkstemp(name);
    if (file_fd_ < 0) return;
    unlink(name);
    std::fflush(stderr);
    saved_fd_ = dup(STDERR_FILENO);
    if (saved_fd_ < 0 || dup2(file_fd_, STDERR_FILENO) < 0) {
        close(file_fd_);
        file_fd_ = -1;
    }
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
    if (file_fd_ < 0) return {};
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);
    std::string text;
    char buffer[4096];
    ssize_t got;
    lseek(file_fd_, 0, SEEK_SET);
    while ((got = read(file_fd_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(file_fd_);
    file_fd_ = -1;
    return text;
}

}  // namespace conformance
