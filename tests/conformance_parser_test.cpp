// The conformance runner's reading of the test-file format: conditions at
// shader model 3.0, requirement ranges, fail qualifiers, commands and probes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "command_parser.h"
#include "condition.h"
#include "probe_check.h"
#include "test_file_parser.h"

namespace {

using conformance::Command;
using conformance::LineKind;
using conformance::ParseCommandLine;
using conformance::ParseTestFile;
using conformance::Probe;
using conformance::ShaderCase;
using conformance::TestFile;
using conformance::UniformWrite;

struct ConditionCase {
    const char* text;
    bool holds;
};

TEST(ConformanceCondition, ReadsShaderModelThree) {
    const ConditionCase cases[] = {
        {"sm<4", true},          {"sm>=4", false},       {"sm<3", false},
        {"sm>=3", true},         {"sm<=3.0", true},      {"sm>3", false},
        {"sm>=4 & sm<6", false}, {"sm>=2 & sm<4", true}, {"sm<4 | sm>=6", true},
        {"sm>=6 | msl", false},  {"glsl", false},        {"sm < 4 | glsl | msl", true},
    };
    for (const ConditionCase& c : cases)
        EXPECT_EQ(conformance::ConditionHolds(c.text), c.holds) << c.text;
}

Probe ProbeOf(const std::string& line) {
    const auto parsed = ParseCommandLine(line, 1);
    EXPECT_EQ(parsed.kind, LineKind::kCommand) << line << ": " << parsed.problem;
    const auto* probe = std::get_if<Probe>(&parsed.command.action);
    EXPECT_NE(probe, nullptr) << line;
    return probe ? *probe : Probe{};
}

TEST(ConformanceCommands, PointProbeWithUlps) {
    const Probe probe = ProbeOf("probe (3, 7) rgba (0.5, -2.0, 1e3, 0) 64");
    EXPECT_EQ(probe.area.left, 3);
    EXPECT_EQ(probe.area.top, 7);
    EXPECT_EQ(probe.area.right, 4);
    EXPECT_EQ(probe.area.bottom, 8);
    EXPECT_EQ(probe.components, 4);
    EXPECT_EQ(probe.expected[0], 0.5f);
    EXPECT_EQ(probe.expected[1], -2.0f);
    EXPECT_EQ(probe.expected[2], 1000.0f);
    EXPECT_EQ(probe.ulps, 64u);
}

TEST(ConformanceCommands, RectAllAndShortFormats) {
    const Probe rect = ProbeOf("probe(10,20,30,40) rg(1, 2)");
    EXPECT_EQ(rect.area.left, 10);
    EXPECT_EQ(rect.area.top, 20);
    EXPECT_EQ(rect.area.right, 30);
    EXPECT_EQ(rect.area.bottom, 40);
    EXPECT_EQ(rect.components, 2);
    EXPECT_EQ(rect.ulps, 0u);

    const Probe all = ProbeOf("probe all r (0.25)");
    EXPECT_EQ(all.area.right, conformance::kTargetWidth);
    EXPECT_EQ(all.area.bottom, conformance::kTargetHeight);
    EXPECT_EQ(all.components, 1);
    EXPECT_EQ(all.expected[0], 0.25f);
}

// The registers take the bytes the file gives, as the suite's own runner
// uploads its buffer: an integer lands as its bit pattern, which is why the
// files give ps_3_0 float values of their own where the numbers matter.
TEST(ConformanceCommands, UniformIntegersLandAsTheirBits) {
    struct UniformCase {
        const char* line;
        uint32_t first_float;
        std::vector<uint32_t> bits;
    };
    const UniformCase cases[] = {
        {"uniform 4 float2 0.5 -1.5", 4, {0x3F000000u, 0xBFC00000u}},
        {"uniform 0 int4 -3 0 7 010", 0, {0xFFFFFFFDu, 0u, 7u, 10u}},
        {"uniform 9 uint 0x40a00000", 9, {0x40A00000u}},
        {"uniform 2 uint4 0x80000000 1 2 3", 2, {0x80000000u, 1u, 2u, 3u}},
    };
    for (const UniformCase& c : cases) {
        const auto parsed = ParseCommandLine(c.line, 1);
        ASSERT_EQ(parsed.kind, LineKind::kCommand) << c.line << ": " << parsed.problem;
        const auto& write = std::get<UniformWrite>(parsed.command.action);
        EXPECT_EQ(write.first_float, c.first_float) << c.line;
        std::vector<uint32_t> bits(write.values.size());
        std::memcpy(bits.data(), write.values.data(), bits.size() * sizeof(uint32_t));
        EXPECT_EQ(bits, c.bits) << c.line;
    }
}

TEST(ConformanceCommands, PrefixesAndUnsupportedLines) {
    EXPECT_EQ(ParseCommandLine("if(sm>=4) uniform 0 int 1", 1).kind, LineKind::kOmitted);
    EXPECT_EQ(ParseCommandLine("if(sm<4)  todo probe (0, 0) r (1)", 1).kind, LineKind::kCommand);
    const auto draw = ParseCommandLine("todo(sm<4 | msl) draw quad", 5);
    EXPECT_EQ(draw.kind, LineKind::kCommand);
    EXPECT_TRUE(std::holds_alternative<conformance::DrawQuad>(draw.command.action));
    EXPECT_EQ(draw.command.line, 5);
    for (const char* line : {"draw triangle list 3", "uniform 0 int64_t2 1 2", "probe (1) rgba (0)",
                             "clear rtv 1 0 0 0 0"}) {
        const auto parsed = ParseCommandLine(line, 1);
        EXPECT_EQ(parsed.kind, LineKind::kUnsupported) << line;
        EXPECT_FALSE(parsed.problem.empty()) << line;
    }
}

// A made-up file touching each rule once.
const char* const kFile = R"(% a comment line
[pixel shader]
float4 main() : sv_target { return 1; }

[test]
uniform 0 float4 1 2 3 4
draw quad
probe (0, 0) rgba (1, 1, 1, 1)

[pixel shader fail(sm<4)]
float4 main() : sv_target { return undefined_name; }

[pixel shader fail(sm>=6) todo]
    [unroll]
float4 main() : sv_target { return 0; }

[require]
shader model >= 4.0

[pixel shader]
float4 main() : sv_target { return 2; }

[require]
shader model < 6.0

[srv 1]
size (2d, 2, 1)
0 0 0 1   1 1 1 1

[sampler 1]
filter linear point linear
address clamp wrap border

[pixel shader]
sampler s : register(s1);
float4 main() : sv_target { return tex2D(s, 0.5); }

[test]
draw quad
probe (1, 0) rgba (0.5, 0.5, 0.5, 1)

[require]
options: backcompat

[test]
probe (2, 0) rgba (9, 9, 9, 9)

[require]
% reset requirements

[pixel shader]
float4 main() : sv_target { return 3; }

[test]
draw triangle list 3

[vertex shader]
float4 main(float4 p : position) : sv_position { return p; }

[pixel shader]
float4 main() : sv_target { return 4; }
)";

TEST(ConformanceFile, CasesCarryRequirementsQualifiersAndResources) {
    const TestFile file = ParseTestFile(kFile);
    ASSERT_EQ(file.cases.size(), 7u);
    const ShaderCase& plain = file.cases[0];
    EXPECT_EQ(plain.line, 2);
    EXPECT_EQ(plain.source, "float4 main() : sv_target { return 1; }\n\n");
    EXPECT_FALSE(plain.must_fail);
    EXPECT_TRUE(plain.skip_reason.empty());
    ASSERT_EQ(plain.commands.size(), 3u);
    EXPECT_EQ(plain.commands[2].line, 8);

    EXPECT_TRUE(file.cases[1].must_fail);
    // fail(sm>=6) does not hold at 3.0; the indented attribute is shader text.
    EXPECT_FALSE(file.cases[2].must_fail);
    EXPECT_NE(file.cases[2].source.find("[unroll]"), std::string::npos);

    EXPECT_EQ(file.cases[3].skip_reason, "requires shader model >= 4.0");

    const ShaderCase& sampled = file.cases[4];
    EXPECT_TRUE(sampled.skip_reason.empty());
    // The [test] under backcompat is dropped, not added to the case.
    ASSERT_EQ(sampled.commands.size(), 2u);
    ASSERT_EQ(sampled.textures.count(1), 1u);
    EXPECT_EQ(sampled.textures.at(1).width, 2);
    EXPECT_EQ(sampled.textures.at(1).texels.size(), 8u);
    EXPECT_EQ(sampled.textures.at(1).texels[4], 1.0f);
    ASSERT_EQ(sampled.samplers.count(1), 1u);
    EXPECT_EQ(sampled.samplers.at(1).mag, conformance::Filter::kPoint);
    EXPECT_EQ(sampled.samplers.at(1).v, conformance::Address::kWrap);
    EXPECT_EQ(sampled.samplers.at(1).w, conformance::Address::kBorder);

    EXPECT_NE(file.cases[5].skip_reason.find("draw triangle list 3"), std::string::npos);
    EXPECT_EQ(file.cases[6].skip_reason, "needs [vertex shader]");
}

TEST(ConformanceFile, MipmappedTexturesSkipTheCasesThatSeeThem) {
    const TestFile file = ParseTestFile(
        "[srv 0]\nsize (2d, 1, 1)\nlevels 2\n1 1 1 1\n0 0 0 0\n"
        "[pixel shader]\nfloat4 main() : sv_target { return 0; }\n");
    ASSERT_EQ(file.cases.size(), 1u);
    EXPECT_NE(file.cases[0].skip_reason.find("mip levels"), std::string::npos);
}

TEST(ConformanceProbe, UlpDistanceAndFirstDifference) {
    EXPECT_EQ(conformance::UlpDistance(1.0f, 1.0f), 0u);
    EXPECT_EQ(conformance::UlpDistance(0.0f, -0.0f), 0u);
    EXPECT_EQ(conformance::UlpDistance(1.0f, std::nextafter(1.0f, 2.0f)), 1u);
    EXPECT_EQ(conformance::UlpDistance(std::nextafter(0.0f, 1.0f), std::nextafter(0.0f, -1.0f)),
              2u);

    // A 2 x 1 target: (1, 2, 3, 4) then (1, 2, 3, 4 + 2 ulps).
    const float off = std::nextafter(std::nextafter(4.0f, 5.0f), 5.0f);
    const std::vector<float> target = {1, 2, 3, 4, 1, 2, 3, off};
    Probe probe;
    probe.area = {0, 0, 2, 1};
    probe.expected = {1, 2, 3, 4};
    probe.ulps = 2;
    EXPECT_EQ(conformance::CheckProbe(probe, target, 2, 1), "");
    probe.ulps = 1;
    const std::string difference = conformance::CheckProbe(probe, target, 2, 1);
    EXPECT_NE(difference.find("(1, 0)"), std::string::npos) << difference;
    EXPECT_NE(difference.find("expected (1, 2, 3, 4)"), std::string::npos) << difference;
    probe.components = 3;
    EXPECT_EQ(conformance::CheckProbe(probe, target, 2, 1), "");
}

}  // namespace
