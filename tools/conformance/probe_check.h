// Comparing a probe's expected values with what was read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_file.h"

namespace conformance {

// Distance in representable floats; +0 and -0 are the same value.
uint64_t UlpDistance(float a, float b);

// Empty when every pixel of the probe's area matches within its ulps, else
// the first pixel that does not, expected against got. `rgba` is the target
// read back, rows top first.
std::string CheckProbe(const Probe& probe, const std::vector<float>& rgba, int width, int height);

}  // namespace conformance
