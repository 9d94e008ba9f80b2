// What a ps_3_0 entry point's parameters and return value may carry, as the
// Windows compiler takes them: one row per semantic, with the indices it
// takes, the shapes it accepts and the register it names. Semantic analysis
// refuses what is not here; lowering reads the meaning from the same rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlsl::semantic::entry {

// A semantic as written: case-insensitive, a missing index is 0, a `_centroid` suffix dropped.
struct SemanticName {
    std::string base;  // upper case, without the index digits
    uint32_t index = 0;
};

SemanticName ParseSemantic(std::string_view text);

enum class Meaning : uint8_t {
    kTexcoord,  // input register; the host feeds TEXCOORD0 (u, v, 0, 1), the rest read 0
    kColor,     // input register; the host feeds COLOR0 white, COLOR1 0
    kUnfed,     // an input register nothing feeds here (NORMAL, FOG, ...): reads 0
    // POSITION0, the vertex position: a struct shared with the vertex shader may carry it,
    // but ps_3_0 cannot read it (VPOS is the pixel's position).
    kVertexPosition,
    kPosition,  // vPos: the pixel's integer position in x, y; 0 in z, w
    kFace,      // vFace: positive for a front face, negative for a back face
    kColorOutput,
    kDepthOutput,
};

struct SemanticForm {
    const char* base;
    Meaning meaning;
    uint32_t first_index;
    uint32_t last_index;
    uint8_t fewest_components;
    uint8_t most_components;
    bool arrays;          // an array takes consecutive indices, one per element
    bool input_register;  // takes one of ps_3_0's ten input registers (v0..v9) per element
};

constexpr uint32_t kInputRegisters = 10;

// The row for a pixel shader input or output semantic; nullptr when ps_3_0 has none of that name.
const SemanticForm* FindInput(std::string_view base);
const SemanticForm* FindOutput(std::string_view base);

// What register `index` of an input form means: POSITION0 is the vertex position.
Meaning InputMeaning(const SemanticForm& form, uint32_t index);

// The name of a form's register at `index`, for messages ("TEXCOORD3", "VPOS").
std::string RegisterName(const SemanticForm& form, uint32_t index);

}  // namespace hlsl::semantic::entry
