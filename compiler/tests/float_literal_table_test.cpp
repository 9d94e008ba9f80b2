// Float literals of the GLSL: the shortest text that reads back as the same
// float, on every path the writer takes (whole numbers, short decimals, the
// general form, exponents), and ".0" wherever the text alone would be an int.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "emit/glsl_text.h"

namespace hlsl::emit {
namespace {

std::string FloatText(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Out out(16);
    ScalarLiteral(ir::Scalar::kFloat, bits, out);
    return std::string(out.Text());
}

TEST(FloatLiteralTable, ReadsBackAsTheSameFloat) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, "0.5"},
        {1.6f, "1.6"},
        {-1.2f, "-1.2"},
        {127.1f, "127.1"},
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {0.001f, "0.001"},
        {-0.005f, "-0.005"},
        {0.0015f, "0.0015"},
        {0.000999f, "0.000999"},
        {99999.5f, "99999.5"},
        {100000.5f, "100000.5"},
        {-10000.5f, "-10000.5"},
        {12345.678f, "12345.678"},
        {43758.5453f, "43758.547"},
        {3.14159265f, "3.1415927"},
        {1e-7f, "1e-07"},
        {2.5e10f, "2.5e+10"},
        {10000.0f, "10000.0"},
        {123456.0f, "123456.0"},
        {-3.0f, "-3.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatText(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace hlsl::emit
