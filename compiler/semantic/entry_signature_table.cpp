// The rows behind entry_signature_table.h. ps_3_0 reads its inputs from ten
// registers of any usage and index 0..15, except POSITION0 (see
// kVertexPosition); vPos and vFace are registers of their own.
#include "semantic/entry_signature_table.h"

#include <cctype>
#include <iterator>

namespace hlsl::semantic::entry {

namespace {

constexpr uint32_t kLastUsageIndex = 15;

// FindInput compares these names exactly, so each is spelled in the upper case that ParseSemantic
// produces. After the meaning come the index range, the component range, then `arrays` and
// `input_register`. VPOS and SV_POSITION share a meaning and so claim the same register, while the
// kUnfed rows are told apart by name.
constexpr SemanticForm kInputs[] = {
    {"TEXCOORD", Meaning::kTexcoord, 0, kLastUsageIndex, 1, 4, true, true},
    {"COLOR", Meaning::kColor, 0, kLastUsageIndex, 1, 4, true, true},
    {"POSITION", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"POSITIONT", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"NORMAL", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"TANGENT", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"BINORMAL", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"BLENDWEIGHT", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"BLENDINDICES", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"PSIZE", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"FOG", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"TESSFACTOR", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"DEPTH", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"SAMPLE", Meaning::kUnfed, 0, kLastUsageIndex, 1, 4, true, true},
    {"VPOS", Meaning::kPosition, 0, 0, 2, 4, false, false},
    {"SV_POSITION", Meaning::kPosition, 0, 0, 2, 4, false, false},
    {"VFACE", Meaning::kFace, 0, 0, 1, 1, false, false},
    {"SV_ISFRONTFACE", Meaning::kFace, 0, 0, 1, 1, false, false},
};

// COLOR and DEPTH also stand in the input table with another meaning, so the direction has to be
// known before a name is looked up. Indices are checked together with the array length: two
// colours from COLOR2 take 2 and 3, but from COLOR3 they would reach 4 and are refused.
constexpr SemanticForm kOutputs[] = {
    {"COLOR", Meaning::kColorOutput, 0, 3, 1, 4, true, false},
    {"SV_TARGET", Meaning::kColorOutput, 0, 3, 1, 4, true, false},
    {"DEPTH", Meaning::kDepthOutput, 0, 0, 1, 1, false, false},
    {"SV_DEPTH", Meaning::kDepthOutput, 0, 0, 1, 1, false, false},
};

// The returned pointer refers to a row of a static table, so callers may keep it.
template <size_t N>
const SemanticForm* Find(const SemanticForm (&forms)[N], std::string_view base) {
    for (const SemanticForm& form : forms)
        if (base == form.base) return &form;
    return nullptr;
}

}  // namespace

// Traced for "TexCoord12_centroid": the nine-character suffix goes, the digit scan stops after
// eight characters, and the result is base "TEXCOORD" with index 12.
SemanticName ParseSemantic(std::string_view text) {
    SemanticName name;
    // TEXCOORD0_centroid: centroid sampling, which a pass without multisampling does not see.
    constexpr std::string_view kCentroid = "_CENTROID";
    // The length must be strictly greater, so that a text made of nothing but the suffix keeps its
    // name instead of becoming empty.
    if (text.size() > kCentroid.size()) {
        const std::string_view tail = text.substr(text.size() - kCentroid.size());
        bool centroid = true;
        for (size_t i = 0; i < tail.size(); ++i)
            centroid =
                centroid && std::toupper(static_cast<unsigned char>(tail[i])) == kCentroid[i];
        if (centroid) text.remove_suffix(kCentroid.size());
    }
    // Ends as the length of the name before its trailing digits. Digits inside a name stay, and a
    // text of digits alone leaves an empty base, which matches no row.
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    name.base.reserve(digits);
    for (size_t i = 0; i < digits; ++i)
        name.base += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // Past any legal index the value only has to stay out of range.
    for (size_t i = digits; i < text.size() && name.index < 1000; ++i)
        name.index = name.index * 10 + static_cast<uint32_t>(text[i] - '0');
    return name;
}

const SemanticForm* FindInput(std::string_view base) { return Find(kInputs, base); }

// The POSITION row is kUnfed for all its indices, so index 0 is singled out here; POSITION1 and
// POSITIONT0 stay kUnfed.
Meaning InputMeaning(const SemanticForm& form, uint32_t index) {
    return form.meaning == Meaning::kUnfed && index == 0 &&
                   std::string_view(form.base) == "POSITION"
               ? Meaning::kVertexPosition
               : form.meaning;
}
const SemanticForm* FindOutput(std::string_view base) { return Find(kOutputs, base); }

// A form with a single register and no arrays is named bare, as VPOS; the others get their index,
// even 0, as COLOR0.
std::string RegisterName(const SemanticForm& form, uint32_t index) {
    std::string name = form.base;
    if (form.arrays || form.last_index > 0) name += std::to_string(index);
    return name;
}

}  // namespace hlsl::semantic::entry
