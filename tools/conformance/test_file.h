// A test file as the runner needs it: one case per [pixel shader] section,
// each with what it expects and the state it runs against.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace conformance {

// The render target every draw lands in.
constexpr int kTargetWidth = 640;
constexpr int kTargetHeight = 480;

// Right and bottom are exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Probe {
    Rect area;
    int components = 4;  // r, rg, rgb, rgba
    std::array<float, 4> expected{};
    uint32_t ulps = 0;
};

// Values written from float index first_float of the constant registers.
struct UniformWrite {
    uint32_t first_float = 0;
    std::vector<float> values;
};

struct ClearTarget {
    std::array<float, 4> rgba{};
};

struct DrawQuad {};

struct Command {
    int line = 0;
    std::string text;
    std::variant<UniformWrite, ClearTarget, DrawQuad, Probe> action;
};

enum class Filter { kPoint, kLinear };
enum class Address { kWrap, kMirror, kClamp, kBorder };

struct SamplerSettings {
    Filter min = Filter::kPoint, mag = Filter::kPoint, mip = Filter::kPoint;
    Address u = Address::kWrap, v = Address::kWrap, w = Address::kWrap;
};

// Level 0, rows top first, four floats a texel.
struct TextureData {
    int width = 0, height = 0, levels = 1;
    std::vector<float> texels;
};

struct ShaderCase {
    int line = 0;  // of the [pixel shader] header
    std::string source;
    bool must_fail = false;
    std::string skip_reason;  // empty when the case runs
    std::vector<Command> commands;
    // Bound by slot when the case's commands run.
    std::map<int, TextureData> textures;
    std::map<int, SamplerSettings> samplers;
};

struct TestFile {
    std::vector<ShaderCase> cases;
};

}  // namespace conformance
