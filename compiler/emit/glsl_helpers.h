// GLSL functions the translation calls where GLSL's own builtins mean
// something else than Direct3D's (or are undefined where Direct3D is not).
// Only the ones a shader needs are written out, each for widths 1 to 4.
#pragma once

#include <cstdint>
#include <string>

namespace hlsl::emit {

enum class Helper : uint8_t {
    kToInt,       // fx_int: truncation; NaN reads 0, out-of-range saturates
    kToUint,      // fx_uint
    kFloatDiv,    // fx_fdiv: a zero divided by anything is that zero
    kIntDiv,      // fx_idiv: truncating, defined for 0 and INT_MIN / -1
    kIntMod,      // fx_imod: the remainder with the dividend's sign
    kUintDiv,     // fx_udiv
    kUintMod,     // fx_umod
    kAcos,        // fx_acos: Direct3D's polynomial
    kAsin,        // fx_asin: pi/2 - fx_acos
    kAtan2,       // fx_atan2: -0 is 0, atan2(0, 0) is 0
    kTanh,        // fx_tanh: no NaN for large arguments
    kSmoothstep,  // fx_smoothstep: defined for lo >= hi
    kCount
};

class HelperSet {
public:
    void Need(Helper helper);
    // The definitions, in an order where each follows what it calls.
    std::string Definitions() const;

private:
    uint32_t needed_ = 0;
};

}  // namespace hlsl::emit
