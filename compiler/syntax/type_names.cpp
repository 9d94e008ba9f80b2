#include "syntax/type_names.h"

#include <array>
#include <cstdint>

#include "syntax/ast.h"

namespace hlsl::syntax {

namespace {

constexpr std::array<std::string_view, 12> kScalarNames = {
    "bool",   "int",        "uint",       "dword",    "half",     "float",
    "double", "min16float", "min10float", "min16int", "min12int", "min16uint",
};

// Object and special types, each as written.
constexpr std::array<std::string_view, 47> kObjectNames = {
    "void",
    "string",
    "vector",
    "matrix",
    "DWORD",
    "sampler",
    "sampler1D",
    "sampler2D",
    "sampler3D",
    "samplerCUBE",
    "SamplerState",
    "SamplerComparisonState",
    "texture",
    "Texture1D",
    "Texture1DArray",
    "Texture2D",
    "Texture2DArray",
    "Texture2DMS",
    "Texture2DMSArray",
    "Texture3D",
    "TextureCube",
    "TextureCubeArray",
    "Buffer",
    "RWBuffer",
    "StructuredBuffer",
    "RWStructuredBuffer",
    "ByteAddressBuffer",
    "RWByteAddressBuffer",
    "AppendStructuredBuffer",
    "ConsumeStructuredBuffer",
    "RWTexture1D",
    "RWTexture1DArray",
    "RWTexture2D",
    "RWTexture2DArray",
    "RWTexture3D",
    "PixelShader",
    "VertexShader",
    "GeometryShader",
    "HullShader",
    "DomainShader",
    "ComputeShader",
    "BlendState",
    "DepthStencilState",
    "RasterizerState",
    "DepthStencilView",
    "RenderTargetView",
    "stateblock",
};

// Names found in any casing: texture2D is Texture2D, textureCUBE TextureCube.
constexpr std::array<std::string_view, 10> kAnyCaseNames = {
    "vector",       "matrix",    "texture",   "string",    "PixelShader",
    "VertexShader", "Texture1D", "Texture2D", "Texture3D", "TextureCube",
};

constexpr std::array<std::string_view, 20> kObjectTemplates = {
    "Texture1D",
    "Texture1DArray",
    "Texture2D",
    "Texture2DArray",
    "Texture2DMS",
    "Texture2DMSArray",
    "Texture3D",
    "TextureCube",
    "TextureCubeArray",
    "Buffer",
    "RWBuffer",
    "StructuredBuffer",
    "RWStructuredBuffer",
    "AppendStructuredBuffer",
    "ConsumeStructuredBuffer",
    "RWTexture1D",
    "RWTexture1DArray",
    "RWTexture2D",
    "RWTexture2DArray",
    "RWTexture3D",
};

struct Modifier {
    std::string_view word;
    uint32_t bits;
    bool soft;
};

// inout before in and out, so that both bits together read as the one word.
constexpr std::array<Modifier, 22> kModifiers = {{
    {"inout", kModIn | kModOut, false},
    {"in", kModIn, false},
    {"out", kModOut, false},
    {"const", kModConst, false},
    {"row_major", kModRowMajor, false},
    {"column_major", kModColumnMajor, false},
    {"static", kModStatic, false},
    {"uniform", kModUniform, false},
    {"extern", kModExtern, false},
    {"volatile", kModVolatile, false},
    {"shared", kModShared, false},
    {"groupshared", kModGroupShared, false},
    {"nointerpolation", kModNoInterpolation, false},
    {"linear", kModLinear, true},
    {"centroid", kModCentroid, true},
    {"noperspective", kModNoPerspective, true},
    {"sample", kModSample, true},
    {"precise", kModPrecise, true},
    {"inline", kModInline, false},
    {"unorm", kModUnorm, true},
    {"snorm", kModSnorm, true},
    {"export", kModExport, false},
}};

struct ReservedWord {
    std::string_view word;
    Keyword keyword;
};

constexpr std::array<ReservedWord, 66> kReservedWords = {{
    {"if", Keyword::kIf},
    {"else", Keyword::kElse},
    {"for", Keyword::kFor},
    {"while", Keyword::kWhile},
    {"do", Keyword::kDo},
    {"switch", Keyword::kSwitch},
    {"case", Keyword::kCase},
    {"default", Keyword::kDefault},
    {"break", Keyword::kBreak},
    {"continue", Keyword::kContinue},
    {"discard", Keyword::kDiscard},
    {"return", Keyword::kReturn},
    {"struct", Keyword::kStruct},
    {"typedef", Keyword::kTypedef},
    {"true", Keyword::kTrue},
    {"false", Keyword::kFalse},
    {"cbuffer", Keyword::kCbuffer},
    {"tbuffer", Keyword::kTbuffer},
    {"sampler_state", Keyword::kSamplerState},
    {"register", Keyword::kRegister},
    {"packoffset", Keyword::kPackoffset},
    {"technique", Keyword::kTechnique},
    {"technique9", Keyword::kTechnique},
    {"technique10", Keyword::kTechnique},
    {"technique11", Keyword::kTechnique},
    {"compile", Keyword::kCompile},
    // The words HLSL keeps for C++ and for later versions of itself.
    {"auto", Keyword::kNone},
    {"catch", Keyword::kNone},
    {"char", Keyword::kNone},
    {"class", Keyword::kNone},
    {"const_cast", Keyword::kNone},
    {"delete", Keyword::kNone},
    {"dynamic_cast", Keyword::kNone},
    {"enum", Keyword::kNone},
    {"explicit", Keyword::kNone},
    {"friend", Keyword::kNone},
    {"goto", Keyword::kNone},
    {"long", Keyword::kNone},
    {"mutable", Keyword::kNone},
    {"new", Keyword::kNone},
    {"operator", Keyword::kNone},
    {"private", Keyword::kNone},
    {"protected", Keyword::kNone},
    {"public", Keyword::kNone},
    {"reinterpret_cast", Keyword::kNone},
    {"short", Keyword::kNone},
    {"signed", Keyword::kNone},
    {"sizeof", Keyword::kNone},
    {"static_cast", Keyword::kNone},
    {"template", Keyword::kNone},
    {"this", Keyword::kNone},
    {"throw", Keyword::kNone},
    {"try", Keyword::kNone},
    {"typename", Keyword::kNone},
    {"union", Keyword::kNone},
    {"unsigned", Keyword::kNone},
    {"using", Keyword::kNone},
    {"virtual", Keyword::kNone},
    {"asm", Keyword::kNone},
    {"asm_fragment", Keyword::kNone},
    {"compile_fragment", Keyword::kNone},
    {"interface", Keyword::kNone},
    {"namespace", Keyword::kNone},
    {"pixelfragment", Keyword::kNone},
    {"stateblock_state", Keyword::kNone},
    {"vertexfragment", Keyword::kNone},
}};

template <size_t N>
constexpr bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Each scalar name with its vector and matrix shapes, written out when
// compiling: "float", "float1" ... "float4", "float1x1" ... "float4x4".
constexpr size_t kShapesPerScalar = 21;

struct ShapeName {
    char text[16] = {};  // the longest is "min16float4x4"
    size_t size = 0;
    constexpr std::string_view view() const { return {text, size}; }
};

using ShapeNames = std::array<std::array<ShapeName, kShapesPerScalar>, kScalarNames.size()>;

constexpr ShapeNames MakeShapeNames() {
    ShapeNames names{};
    for (size_t s = 0; s < kScalarNames.size(); ++s) {
        size_t next = 0;
        const auto add = [&](char rows, char columns) {
            ShapeName& name = names[s][next++];
            for (char c : kScalarNames[s]) name.text[name.size++] = c;
            if (rows != 0) name.text[name.size++] = rows;
            if (columns != 0) {
                name.text[name.size++] = 'x';
                name.text[name.size++] = columns;
            }
        };
        add(0, 0);
        for (char rows = '1'; rows <= '4'; ++rows) {
            add(rows, 0);
            for (char columns = '1'; columns <= '4'; ++columns) add(rows, columns);
        }
    }
    return names;
}

constexpr ShapeNames kShapeNames = MakeShapeNames();

// Every word with a meaning, built when compiling: nothing to set up at run
// time, and a lookup is one hash and a compare or two.
class WordTable {
public:
    constexpr WordTable() {
        for (const auto& shapes : kShapeNames) {
            for (const ShapeName& shape : shapes) AddType(shape.view(), TemplateForm::kNone);
        }
        for (std::string_view name : kObjectNames) AddType(name, ObjectForm(name));
        for (size_t i = 0; i < kAnyCaseNames.size(); ++i) {
            const std::string_view name = kAnyCaseNames[i];
            any_case_[i].builtin_type = name;
            any_case_initials_[static_cast<unsigned char>(Lower(name[0]))] = true;
            any_case_lengths_ |= uint64_t{1} << name.size();
        }
        for (const Modifier& modifier : kModifiers) {
            WordInfo& info = Entry(modifier.word);
            info.modifier_bits = modifier.bits;
            info.soft_modifier = modifier.soft;
            info.reserved = !modifier.soft;
        }
        for (const ReservedWord& reserved : kReservedWords) {
            WordInfo& info = Entry(reserved.word);
            info.keyword = reserved.keyword;
            info.reserved = true;
        }
        Entry("void").keyword = Keyword::kVoid;
    }

    const WordInfo* Find(std::string_view word) const {
        for (size_t slot = Hash(word);; ++slot) {
            const Slot& candidate = slots_[slot % kSlots];
            if (!candidate.used) break;
            if (candidate.word == word) return &candidate.info;
        }
        // Most words are ordinary names: rule them out by length and initial.
        if (word.size() >= 64 || !(any_case_lengths_ >> word.size() & 1) ||
            !any_case_initials_[static_cast<unsigned char>(Lower(word[0]))]) {
            return nullptr;
        }
        for (const WordInfo& info : any_case_) {
            if (EqualsIgnoringCase(info.builtin_type, word)) return &info;
        }
        return nullptr;
    }

private:
    // Open addressing, a quarter full.
    static constexpr size_t kSlots = 2048;
    struct Slot {
        std::string_view word;
        WordInfo info;
        bool used = false;
    };

    static constexpr size_t Hash(std::string_view word) {
        uint32_t hash = 2166136261u;
        for (char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    }

    constexpr WordInfo& Entry(std::string_view word) {
        for (size_t slot = Hash(word);; ++slot) {
            Slot& candidate = slots_[slot % kSlots];
            if (!candidate.used) {
                candidate.used = true;
                candidate.word = word;
                return candidate.info;
            }
            if (candidate.word == word) return candidate.info;
        }
    }

    static constexpr TemplateForm ObjectForm(std::string_view name) {
        if (name == "vector") return TemplateForm::kVector;
        if (name == "matrix") return TemplateForm::kMatrix;
        return Contains(kObjectTemplates, name) ? TemplateForm::kObject : TemplateForm::kNone;
    }

    constexpr void AddType(std::string_view name, TemplateForm form) {
        WordInfo& info = Entry(name);
        info.builtin_type = name;
        info.exact_builtin = true;
        info.template_form = form;
    }

    std::array<Slot, kSlots> slots_{};
    std::array<WordInfo, kAnyCaseNames.size()> any_case_{};
    std::array<bool, 256> any_case_initials_{};  // lower case
    uint64_t any_case_lengths_ = 0;              // bit n: some name is n long
};

constexpr WordTable kWords;

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string_view ModifierWord(uint32_t bits) {
    for (const Modifier& modifier : kModifiers)
        if ((bits & modifier.bits) == modifier.bits) return modifier.word;
    return "";
}

const WordInfo* ClassifyWord(std::string_view word) { return kWords.Find(word); }

}  // namespace hlsl::syntax
