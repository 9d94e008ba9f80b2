#include "d3dx9/dx9_prelude.h"

#include <cctype>
#include <vector>

#include "d3dx9/source_scan.h"

namespace stand_in {

namespace {

// glslang multiplies n·h by m instead of raising it to the power m.
constexpr const char* kLit = R"(
float4 lit(float n_dot_l, float n_dot_h, float m) {
    float specular = (n_dot_l > 0 && n_dot_h > 0) ? pow(n_dot_h, m) : 0;
    return float4(1, max(n_dot_l, 0), specular, 1);
}
)";

// glslang emits GLSL 400's frexp and ldexp, which GLSL 330 lacks. The exponent
// is a float in HLSL; a mantissa off by one binade from log2 rounding is put back.
constexpr const char* kFrexp = R"(
T frexp(T x, out T e) {
    T nonzero = abs(sign(x));
    e = nonzero * (floor(log2(abs(x) + (1 - nonzero))) + 1);
    T half_e = floor(e * 0.5);
    T m = x * exp2(-half_e) * exp2(half_e - e);
    T over = step(1, abs(m));
    T under = (1 - step(0.5, abs(m))) * nonzero;
    e += over - under;
    return m * exp2(under - over);
}
)";

constexpr const char* kLdexp = R"(
T ldexp(T x, T e) {
    T half_e = floor(e * 0.5);
    return x * exp2(half_e) * exp2(e - half_e);
}
)";

// Each of float, float2, float3 and float4 for the T of `definition`.
std::string ForEachFloatType(const std::string& definition) {
    std::string out;
    for (const char* type : {"float", "float2", "float3", "float4"}) {
        for (const char c : definition) {
            if (c == 'T') {
                out += type;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool IsIdentifier(const std::string& text) {
    return !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
}

// Called as `name(` and never defined (a type before the name).
bool CallsIntrinsic(const std::vector<SourceToken>& tokens, const std::string& name) {
    bool called = false;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].text != name || tokens[i + 1].text != "(") continue;
        if (i > 0 && IsIdentifier(tokens[i - 1].text) && tokens[i - 1].text != "return") {
            return false;
        }
        called = true;
    }
    return called;
}

}  // namespace

std::string Dx9PreludeFor(const std::string& source) {
    const std::vector<SourceToken> tokens = ScanTokens(source);
    std::string prelude;
    if (CallsIntrinsic(tokens, "lit")) prelude += kLit;
    if (CallsIntrinsic(tokens, "frexp")) prelude += ForEachFloatType(kFrexp);
    if (CallsIntrinsic(tokens, "ldexp")) prelude += ForEachFloatType(kLdexp);
    if (prelude.empty()) return prelude;
    return prelude + "#line 1\n";
}

}  // namespace stand_in
