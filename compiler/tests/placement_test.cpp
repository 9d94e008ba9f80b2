// Register placement on uniforms and samplers whose use is given: registers
// worked out by hand from the Windows rules (reservations take the whole
// variable; the rest by used size, largest first, into the first gap).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir_builder.h"
#include "optimize/pass_steps.h"

namespace hlsl {
namespace {

using testing::ProgramBuilder;

struct Declared {
    const char* name;
    uint32_t registers;         // the whole variable
    int32_t explicit_register;  // -1: none
    uint32_t used_registers;    // 0: unused
};

struct PlacementCase {
    const char* name;
    std::vector<Declared> uniforms;
    std::vector<int32_t> expected;  // per uniform: first register, -1 for none
    const char* messages;           // as formatted for main.fx, each uniform on its own line
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ConstantPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The uniforms as the passes leave them; uniform i is declared on line i + 1, column 7.
ir::Program WithUniforms(const std::vector<Declared>& declared) {
    ProgramBuilder b;
    for (const Declared& d : declared) b.Uniform(d.name, d.registers, d.explicit_register);
    ir::Program program = b.Take();
    for (size_t i = 0; i < declared.size(); ++i) {
        program.uniforms[i].used = declared[i].used_registers > 0;
        program.uniforms[i].used_registers = declared[i].used_registers;
    }
    return program;
}

TEST_P(ConstantPlacementTest, MatchesWindows) {
    const PlacementCase& c = GetParam();
    ir::Program program = WithUniforms(c.uniforms);
    Diagnostics diagnostics;
    optimize::PlaceResources(&program, &diagnostics);
    EXPECT_EQ(diagnostics.Format({"main.fx"}), c.messages);
    std::vector<int32_t> assigned;
    for (const ir::Uniform& uniform : program.uniforms)
        assigned.push_back(uniform.assigned_register);
    EXPECT_EQ(assigned, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Uniforms, ConstantPlacementTest,
    ::testing::Values(
        PlacementCase{
            "declaration_order_when_sizes_tie", {{"a", 4, -1, 1}, {"b", 4, -1, 1}}, {0, 1}, ""},
        PlacementCase{"larger_used_size_first", {{"a", 4, -1, 1}, {"b", 4, -1, 2}}, {2, 0}, ""},
        PlacementCase{"ties_of_three", {{"zzz", 4, -1, 3}, {"aaa", 4, -1, 3}}, {0, 3}, ""},
        PlacementCase{"unused_takes_nothing", {{"unused", 4, -1, 0}, {"b", 1, -1, 1}}, {-1, 0}, ""},
        PlacementCase{
            "explicit_register_is_skipped", {{"a", 1, -1, 1}, {"b", 1, 0, 1}}, {1, 0}, ""},
        // a reserves c1..c4 though it reads only c1; b (2) fits neither c0 nor there.
        PlacementCase{
            "reservation_takes_the_whole_variable", {{"a", 4, 1, 1}, {"b", 4, -1, 2}}, {1, 5}, ""},
        PlacementCase{"unused_reservation_still_reserves",
                      {{"unused", 4, 1, 0}, {"b", 4, -1, 2}},
                      {-1, 5},
                      ""},
        // unused reserves c2..c3: size3 goes to c4, size2 still fits c0.
        PlacementCase{"gap_before_a_reservation",
                      {{"unused", 2, 2, 0}, {"size3", 3, -1, 3}, {"size2", 2, -1, 2}},
                      {-1, 4, 0},
                      ""},
        PlacementCase{"reservations_of_unused_variables_may_overlap",
                      {{"a", 1, 3, 0}, {"b", 1, 3, 0}},
                      {-1, -1},
                      ""},
        PlacementCase{
            "one_used_of_two_on_a_register", {{"a", 1, 3, 0}, {"b", 1, 3, 1}}, {-1, 3}, ""},
        PlacementCase{"used_sizes_decide_overlap", {{"a", 2, 3, 1}, {"b", 1, 4, 1}}, {3, 4}, ""},
        PlacementCase{"two_used_on_one_register",
                      {{"a", 1, 0, 1}, {"b", 1, 0, 1}},
                      {0, -1},
                      "main.fx(2,7): error: register c0 used by both 'a' and 'b'\n"},
        PlacementCase{"overlap_inside_an_array",
                      {{"a", 4, 2, 3}, {"b", 1, 4, 1}},
                      {2, -1},
                      "main.fx(2,7): error: register c4 used by both 'a' and 'b'\n"},
        PlacementCase{"explicit_register_beyond_the_last",
                      {{"a", 4, 222, 3}},
                      {-1},
                      "main.fx(1,7): error: 'a' at register c222 needs 3 registers, beyond c223\n"},
        PlacementCase{"more_than_224_registers",
                      {{"a", 200, -1, 200}, {"b", 30, -1, 30}},
                      {0, -1},
                      "main.fx(2,7): error: too many constants: 'b' needs 30 more float "
                      "registers, and ps_3_0 has 224 (c0..c223)\n"},
        PlacementCase{
            "exactly_224_registers", {{"a", 200, -1, 200}, {"b", 24, -1, 24}}, {0, 200}, ""}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
        return std::string(info.param.name);
    });

TEST(SamplerPlacementTest, MatchesWindows) {
    struct Sampler {
        const char* name;
        int32_t explicit_register;
        uint32_t count;
        bool used;
    };
    struct Case {
        const char* name;
        std::vector<Sampler> samplers;
        std::vector<int32_t> expected;
        std::string messages;
    };
    std::vector<Sampler> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back({"s", -1, 1, true});
    std::vector<int32_t> seventeen_expected;
    for (int i = 0; i < 16; ++i) seventeen_expected.push_back(i);
    seventeen_expected.push_back(-1);
    const Case cases[] = {
        {"explicit_first_then_declaration_order",
         {{"s", -1, 1, true}, {"unused", -1, 1, false}, {"t", 0, 1, true}, {"u", -1, 1, true}},
         {1, -1, 0, 2},
         ""},
        {"array_takes_consecutive_registers",
         {{"a", 1, 2, true}, {"b", -1, 1, true}, {"c", -1, 2, true}},
         {1, 0, 3},
         ""},
        {"two_used_on_one_register",
         {{"s", 0, 1, true}, {"t", 0, 1, true}},
         {0, -1},
         "main.fx(2,11): error: register s0 used by both 's' and 't'\n"},
        {"more_than_16", seventeen, seventeen_expected,
         "main.fx(17,11): error: too many samplers: 's' finds no free register; ps_3_0 has 16 "
         "(s0..s15)\n"},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        for (const Sampler& s : c.samplers)
            b.Sampler(s.name, ir::SamplerDim::k2D, s.explicit_register, s.count);
        ir::Program program = b.Take();
        for (size_t i = 0; i < c.samplers.size(); ++i)
            program.samplers[i].used = c.samplers[i].used;
        Diagnostics diagnostics;
        optimize::PlaceResources(&program, &diagnostics);
        EXPECT_EQ(diagnostics.Format({"main.fx"}), c.messages) << c.name;
        std::vector<int32_t> assigned;
        for (const ir::Sampler& sampler : program.samplers)
            assigned.push_back(sampler.assigned_register);
        EXPECT_EQ(assigned, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace hlsl
