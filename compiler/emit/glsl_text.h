// The small pieces of GLSL text: type names, literals that mean exactly the
// constant's bits, and names made safe.
#pragma once

#include <cstdint>
#include <string>

#include "ir/ir.h"

namespace hlsl::glsl {

// "float", "vec3", "ivec2", "bvec4", ...
std::string TypeName(ir::Type type);
std::string TypeName(ir::Scalar scalar, int width);

// One component as a literal of `scalar`: floats print so they read back to
// the same bits; NaN and infinities as uintBitsToFloat(...).
std::string ScalarLiteral(ir::Scalar scalar, uint32_t bits);

// The constant as a literal of its type ("vec2(0.5, 1.0)").
std::string ConstantLiteral(const ir::ConstantValue& constant);

// The components `components[0..width)` of `constant` as one literal.
std::string ConstantLiteral(const ir::ConstantValue& constant, const uint8_t* components, int width);

// `name` with only letters, digits and single underscores, at most 32 characters.
std::string SafeName(const std::string& name);

// ".x", ".zy", ...: components[0..width).
std::string SwizzleSuffix(const uint8_t* components, int width);

}  // namespace hlsl::glsl
