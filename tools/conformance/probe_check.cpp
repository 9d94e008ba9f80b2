#include "probe_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace conformance {

namespace {

// Floats ordered as integers: negatives mirrored below zero.
int64_t OrderedBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : bits;
}

std::string Values(const float* values, int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", values[i]);
        text += number;
    }
    return text + ")";
}

}  // namespace

uint64_t UlpDistance(float a, float b) {
    const int64_t difference = OrderedBits(a) - OrderedBits(b);
    return static_cast<uint64_t>(difference < 0 ? -difference : difference);
}

std::string CheckProbe(const Probe& probe, const std::vector<float>& rgba, int width, int height) {
    const Rect& area = probe.area;
    if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height ||
        area.left >= area.right || area.top >= area.bottom)
        return "probe area lies outside the " + std::to_string(width) + " x " +
               std::to_string(height) + " target";
    if (rgba.size() < static_cast<size_t>(width) * height * 4) return "read back too few pixels";
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const float* got = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            const bool matches = std::equal(
                probe.expected.begin(), probe.expected.begin() + probe.components, got,
                [&](float want, float have) { return UlpDistance(want, have) <= probe.ulps; });
            if (matches) continue;
            std::string text = "probe at (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") expected " + Values(probe.expected.data(), probe.components) +
                               " got " + Values(got, probe.components);
            if (probe.ulps) text += " (within " + std::to_string(probe.ulps) + " ulps)";
            return text;
        }
    }
    return {};
}

}  // namespace conformance
