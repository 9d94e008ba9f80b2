// Which storage classes and modifiers a declaration may carry, by where it
// stands, as the Windows compiler takes them for ps_3_0, and the pairs that
// contradict each other (repeated modifiers are refused by type
// resolution); and where a string may stand: a global variable, an
// annotation (read past by the parser) and a global's initial value.
#include <array>

#include "semantic/analysis.h"
#include "syntax/type_names.h"

namespace hlsl::semantic {

namespace {

constexpr uint32_t kMajority = kModRowMajor | kModColumnMajor;
constexpr uint32_t kInterpolation =
    kModNoInterpolation | kModLinear | kModCentroid | kModNoPerspective | kModSample;

// What each place takes; every other modifier is refused there. The
// interpolation modifiers belong to shader inputs; in, out and inout to
// parameters; volatile to locals; inline and export to functions.
// groupshared (compute shaders), unorm and snorm (typed resources) belong
// to no declaration of a ps_3_0 shader.
constexpr uint32_t Allowed(DeclarationPlace place) {
    switch (place) {
        case DeclarationPlace::kGlobal:
            return kModStatic | kModUniform | kModExtern | kModShared | kModConst | kMajority |
                   kModPrecise;
        case DeclarationPlace::kLocal:
            return kModStatic | kModVolatile | kModConst | kMajority | kModPrecise;
        case DeclarationPlace::kParameter:
            return kModUniform | kModIn | kModOut | kModConst | kMajority | kModPrecise |
                   kInterpolation;
        case DeclarationPlace::kField: return kModConst | kMajority | kModPrecise | kInterpolation;
        case DeclarationPlace::kReturn:
            return kModInline | kModExport | kModStatic | kModConst | kMajority | kModPrecise;
        case DeclarationPlace::kTypedef: return kModConst | kMajority | kModPrecise;
    }
    return 0;
}

constexpr std::string_view PlaceName(DeclarationPlace place) {
    switch (place) {
        case DeclarationPlace::kGlobal: return "a global variable";
        case DeclarationPlace::kLocal: return "a local variable";
        case DeclarationPlace::kParameter: return "a parameter";
        case DeclarationPlace::kField: return "a struct field";
        case DeclarationPlace::kReturn: return "a function's return type";
        case DeclarationPlace::kTypedef: return "a typedef";
    }
    return "";
}

// Pairs that cannot stand together on any declaration.
constexpr std::array<std::pair<uint32_t, uint32_t>, 3> kContradictions = {{
    {kModStatic, kModExtern},
    {kModStatic, kModUniform},
    {kModConst, kModOut},
}};

}  // namespace

bool Analysis::CheckModifiers(const TypeSyntax& syntax, DeclarationPlace place,
                              std::string_view name) {
    const uint32_t modifiers = syntax.modifiers;
    if (modifiers == 0) return true;
    const std::string subject = name.empty() ? std::string() : "'" + std::string(name) + "' : ";
    const uint32_t refused = modifiers & ~Allowed(place);
    if (refused) {
        Error(syntax.where, subject + "'" + std::string(syntax::ModifierWord(refused)) +
                                "' cannot apply to " + std::string(PlaceName(place)));
        return false;
    }
    for (const auto& [first, second] : kContradictions) {
        if ((modifiers & first) && (modifiers & second)) {
            // An out parameter written `inout` is named so.
            const uint32_t written = second == kModOut ? modifiers & (kModIn | kModOut) : second;
            Error(syntax.where, subject + "'" + std::string(syntax::ModifierWord(first)) +
                                    "' and '" + std::string(syntax::ModifierWord(written)) +
                                    "' cannot both apply");
            return false;
        }
    }
    return true;
}

void Analysis::RefuseUniformOut(const VarDecl& parameter) {
    const uint32_t modifiers = parameter.type_syntax.modifiers;
    Error(parameter.type_syntax.where,
          "'" + parameter.name + "' : 'uniform' and '" +
              std::string(syntax::ModifierWord(modifiers & (kModIn | kModOut))) +
              "' cannot both apply");
}

bool Analysis::HoldsStrings(const Type* type, const TypeSyntax& syntax) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    // Effect shader objects share the string type; they are judged elsewhere.
    return type && type->cls == TypeClass::kString &&
           !syntax::EqualsIgnoringCase(syntax.name, "PixelShader") &&
           !syntax::EqualsIgnoringCase(syntax.name, "VertexShader");
}

bool Analysis::RefuseString(const VarDecl& var, DeclarationPlace place) {
    if (place == DeclarationPlace::kGlobal || !HoldsStrings(var.type, var.type_syntax))
        return false;
    Error(var.where, "'" + var.name + "' : a string can only be a global variable, not " +
                         std::string(PlaceName(place)));
    return true;
}

bool Analysis::RefuseStringValue(const Expr& expr) {
    // An attribute's argument may be a string: [numthreads("one")].
    if (!function_.decl || reading_attribute_) return false;
    Error(expr.where, expr.kind == ExprKind::kName
                          ? "'" + static_cast<const NameExpr&>(expr).name +
                                "' is a string: shader code cannot use strings"
                          : std::string("shader code cannot use strings"));
    return true;
}

}  // namespace hlsl::semantic
