#include "host_fixture.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fixture {

const char* const kGradientShader = R"(
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25, 1); }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }
)";

const char* const kClockColourShader = R"(
float time : register(c0);
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(frac(time), time / 16, uv.x, 0.5); }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }
)";

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/fxhost-stdout-XXXXXX";
    file_fd_ = mkstemp(name);
    if (file_fd_ < 0) throw std::runtime_error("cannot create a capture file");
    unlink(name);
    saved_fd_ = dup(STDOUT_FILENO);
    dup2(file_fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    // Failure reports printed meanwhile went into the capture too: show them.
    const std::string captured = Text();
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "--- standard output while captured ---\n%s\n---\n", captured.c_str());
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    close(file_fd_);
}

std::string StdoutCapture::Text() {
    std::fflush(stdout);
    std::string text;
    char buffer[4096];
    ssize_t got;
    off_t offset = 0;
    while ((got = pread(file_fd_, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    return text;
}

std::string StdoutCapture::Fresh() {
    std::string all = Text();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
}

WorkingDirectory::WorkingDirectory() {
    char name[] = "/tmp/fxhost-test-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot create a temporary directory");
    path_ = name;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WorkingDirectory::Write(const std::string& name, const std::string& content) const {
    std::ofstream file(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    file << content;
}

}  // namespace fixture
