// The conditions of the test format ("sm<4", "sm>=4 & sm<6", "sm<4 | msl"),
// read for the one target we are: shader model 3.0.
#pragma once

#include <string_view>

namespace conformance {

constexpr double kShaderModel = 3.0;

// True when the condition holds at shader model 3.0. Names other than `sm`
// (backend tags such as glsl or msl) never hold: we are none of them.
bool ConditionHolds(std::string_view condition);

}  // namespace conformance
