#include "keyed_host.h"

#include <gtest/gtest.h>

namespace fixture {

namespace {

constexpr const char kLoadLine[] = "Load Shader.\n";

}  // namespace

std::unique_ptr<ChildProcess> StartKeyedHost(const std::string& binary,
                                             const std::string& directory,
                                             const std::vector<std::string>& environment) {
    auto host =
        std::make_unique<ChildProcess>(binary, std::vector<std::string>{}, directory, environment);
    EXPECT_TRUE(host->WaitForStdout(kLoadLine, 20)) << host->Stderr();
    // The sources start with the first frame, after the first load.
    EXPECT_TRUE(host->WaitForStderr("F5 sources: ", 20)) << host->Stderr();
    return host;
}

size_t CountLoads(const ChildProcess& host) {
    const std::string text = host.Stdout();
    size_t count = 0;
    for (size_t at = text.find(kLoadLine); at != std::string::npos;
         at = text.find(kLoadLine, at + 1))
        ++count;
    return count;
}

bool WaitForLoads(const ChildProcess& host, size_t count) {
    std::string lines;
    for (size_t i = 0; i < count; ++i) lines += kLoadLine;
    return host.WaitForStdout(lines, 10);
}

std::string HostSocket(const std::string& tap_directory, const ChildProcess& host) {
    return tap_directory + "/" + std::to_string(host.pid()) + ".sock";
}

}  // namespace fixture
