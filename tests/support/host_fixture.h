// Scaffolding for tests that run host code in-process: captured standard
// output and a scratch working directory holding main.fx.
#pragma once

#include <string>

namespace fixture {

// Redirects file descriptor 1 into a temporary file for its lifetime.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Everything printed since the capture began.
    std::string Text();
    // What was printed since the previous call of Fresh (or the start).
    std::string Fresh();

private:
    int saved_fd_;
    int file_fd_;
    size_t seen_ = 0;
};

// A fresh temporary directory, made the working directory for its lifetime.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::string& content) const;
    void WriteShader(const std::string& content) const { Write("main.fx", content); }

private:
    std::string path_;
    std::string previous_;
};

// A main.fx whose two passes draw the UV gradient.
extern const char* const kGradientShader;

// A main.fx whose colour is a known function of c0.x: red its fraction,
// green c0.x / 16, blue TEXCOORD0's u; its alpha, 0.5, never reaches the
// picture (the back buffer has none).
extern const char* const kClockColourShader;

}  // namespace fixture
