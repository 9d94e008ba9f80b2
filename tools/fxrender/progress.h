// How far a render has come, on standard error: a line rewritten in place
// on a terminal, one summary line at the end otherwise.
#pragma once

#include <chrono>
#include <string>

namespace fxrender {

class Progress {
public:
    Progress(long frame_count, std::string output);
    // After frame `done` frames are rendered.
    void Update(long done);
    // The summary line, after the last frame.
    void Finish(long done, int width, int height);

private:
    double Seconds() const;

    long frame_count_;
    std::string output_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    double last_shown_ = -1.0;
};

}  // namespace fxrender
