/*
 * Maps HLSL intrinsic names to IntrinsicId values and back through one name table whose positions
 * are the enum's values. Each of the two lookups builds its own hash index from that table on
 * first use, one for free functions and one for texture methods, so a method name is not found as
 * a free function. Both report an unknown name as kCount.
 */
#include "semantic/intrinsics.h"

#include <unordered_map>

namespace hlsl {

namespace {

// In IntrinsicId order.
constexpr const char* kNames[] = {
    "abs",         "acos",
    "all",         "any",
    "asin",        "atan",
    "atan2",       "ceil",
    "clamp",       "clip",
    "cos",         "cosh",
    "cross",       "D3DCOLORtoUBYTE4",
    "ddx",         "ddy",
    "degrees",     "determinant",
    "distance",    "dot",
    "exp",         "exp2",
    "faceforward", "floor",
    "fmod",        "frac",
    "frexp",       "fwidth",
    "isfinite",    "isinf",
    "isnan",       "ldexp",
    "length",      "lerp",
    "lit",         "log",
    "log10",       "log2",
    "mad",         "max",
    "min",         "modf",
    "mul",         "noise",
    "normalize",   "pow",
    "radians",     "reflect",
    "refract",     "round",
    "rsqrt",       "saturate",
    "sign",        "sin",
    "sincos",      "sinh",
    "smoothstep",  "sqrt",
    "step",        "tan",
    "tanh",        "transpose",
    "trunc",       "tex1D",
    "tex1Dbias",   "tex1Dgrad",
    "tex1Dlod",    "tex1Dproj",
    "tex2D",       "tex2Dbias",
    "tex2Dgrad",   "tex2Dlod",
    "tex2Dproj",   "tex3D",
    "tex3Dbias",   "tex3Dgrad",
    "tex3Dlod",    "tex3Dproj",
    "texCUBE",     "texCUBEbias",
    "texCUBEgrad", "texCUBElod",
    "texCUBEproj", "asfloat",
    "asint",       "asuint",
    "rcp",         "fma",
    "Sample",      "SampleBias",
    "SampleGrad",  "SampleLevel",
};
// Only the number of names is checked, not their order, so a new intrinsic must go to the same
// position in both lists.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(IntrinsicId::kCount),
              "one name per intrinsic");

// Every id from here up to kCount counts as a texture method, so a new free function belongs
// before kSample in the enum.
constexpr auto kFirstMethod = IntrinsicId::kSample;

using NameIndex = std::unordered_map<std::string_view, IntrinsicId>;

// The keys are views into the string literals of kNames, which live as long as the program, so the
// index owns no text.
NameIndex BuildIndex(bool methods) {
    NameIndex index;
    index.reserve(static_cast<size_t>(methods ? IntrinsicId::kCount : kFirstMethod));
    for (size_t i = 0; i < static_cast<size_t>(IntrinsicId::kCount); ++i) {
        const auto id = static_cast<IntrinsicId>(i);
        // With methods false, kFma is below kFirstMethod and is indexed, while kSample is skipped;
        // with methods true it is the other way round.
        if ((id >= kFirstMethod) == methods) index.emplace(kNames[i], id);
    }
    return index;
}

IntrinsicId Find(const NameIndex& index, std::string_view name) {
    const auto found = index.find(name);
    return found == index.end() ? IntrinsicId::kCount : found->second;
}

}  // namespace

IntrinsicId FindIntrinsic(std::string_view name) {
    static const NameIndex index = BuildIndex(false);
    return Find(index, name);
}

IntrinsicId FindTextureMethod(std::string_view name) {
    static const NameIndex index = BuildIndex(true);
    return Find(index, name);
}

const char* IntrinsicName(IntrinsicId id) {
    const auto i = static_cast<size_t>(id);
    // kCount, the result of a failed lookup, gives an empty string instead of a read past the
    // table.
    return i < static_cast<size_t>(IntrinsicId::kCount) ? kNames[i] : "";
}

}  // namespace hlsl
