// One draw of a compiled shader on the stand-in device without an X server,
// with the registers the corpus's programs set: the GL link and the draw
// fail here as they would in the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "headless_target.h"

namespace realworld {

class HeadlessDraw {
public:
    // nullptr, with the reason in *problem, when there is no device to draw on.
    static std::unique_ptr<HeadlessDraw> Open(std::string* problem);
    HeadlessDraw(const HeadlessDraw&) = delete;
    HeadlessDraw& operator=(const HeadlessDraw&) = delete;

    // A full-target quad with the blob as its pixel shader: an empty string,
    // or what went wrong.
    std::string Draw(const std::vector<uint32_t>& blob);

private:
    HeadlessDraw() = default;

    std::unique_ptr<conformance::HeadlessTarget> headless_;
    unsigned frame_ = 0;
};

}  // namespace realworld
