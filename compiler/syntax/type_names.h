// What the words of HLSL are to the parser: built-in type names, modifiers
// and reserved words.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlsl::syntax {

// Built-in names that take <...> after them.
enum class TemplateForm : uint8_t {
    kNone,
    kVector,  // vector<T, N>
    kMatrix,  // matrix<T, R, C>
    kObject,  // Texture2D<float4>, Buffer<float>, Texture2DMS<float4, 8>
};

// Words with a syntax of their own.
enum class Keyword : uint8_t {
    kNone,
    kIf,
    kElse,
    kFor,
    kWhile,
    kDo,
    kSwitch,
    kCase,
    kDefault,
    kBreak,
    kContinue,
    kDiscard,
    kReturn,
    kStruct,
    kTypedef,
    kTrue,
    kFalse,
    kCbuffer,
    kTbuffer,
    kSamplerState,
    kRegister,
    kPackoffset,
    kTechnique,
    kCompile,
    kVoid,
};

struct WordInfo {
    Keyword keyword = Keyword::kNone;
    // The built-in type the word names, spelled the built-in way ("Vector"
    // names "vector"); "" when it names none. Only the exact spelling is
    // reserved: other casings are found only where no declaration hides them.
    std::string_view builtin_type;
    bool exact_builtin = false;                        // written as the built-in spells it
    TemplateForm template_form = TemplateForm::kNone;  // for the exact spelling only
    uint32_t modifier_bits = 0;                        // TypeModifier bits of a modifier word
    // linear, sample, ...: also ordinary names; they modify only before a type.
    bool soft_modifier = false;
    bool reserved = false;  // never a variable, function or type name
};

// What `word` is, or nullptr for an ordinary name.
const WordInfo* ClassifyWord(std::string_view word);

// The word of the first modifier among `bits` (TypeModifier), as a message names
// it; in and out together are "inout". "" when `bits` holds none.
std::string_view ModifierWord(uint32_t bits);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace hlsl::syntax
