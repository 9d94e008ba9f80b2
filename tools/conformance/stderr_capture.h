// Standard error redirected into a temporary file for the object's lifetime:
// the device explains a rejected shader there, and only there.
#pragma once

#include <string>

namespace conformance {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores standard error and gives what was written meanwhile.
    std::string Finish();

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
};

}  // namespace conformance
