// Stage 6: the intermediate form as GLSL 330 for the device.
#pragma once

#include "emit/emitted_shader.h"
#include "ir/ir.h"

namespace hlsl {

// Every loop counts against one budget of iterations per pixel, so that a
// runaway loop slows the picture instead of hanging the driver.
constexpr uint32_t kLoopBudget = 65536;

EmittedShader EmitGlsl(const ir::Program& program);

}  // namespace hlsl
