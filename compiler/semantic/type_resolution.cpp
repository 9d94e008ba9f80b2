// Written types to interned ones: built-in names, vector<T, N>, typedefs,
// structs (a base struct's fields first), majority and array sizes.
#include <cctype>

#include "semantic/analysis.h"
#include "syntax/type_names.h"

namespace hlsl::semantic {

namespace {

// The name is a prefix: BuiltinType reads what follows it as a size, so one row covers float,
// float3 and float3x4.
struct NumericBase {
    std::string_view name;
    ScalarKind kind;
};

// The min-precision types compute at full precision on ps_3_0. Most names
// in a shader are float types: float comes first.
constexpr NumericBase kNumericBases[] = {
    {"float", ScalarKind::kFloat},      {"bool", ScalarKind::kBool},
    {"int", ScalarKind::kInt},          {"uint", ScalarKind::kUint},
    {"dword", ScalarKind::kUint},       {"DWORD", ScalarKind::kUint},
    {"half", ScalarKind::kHalf},        {"double", ScalarKind::kDouble},
    {"min16float", ScalarKind::kFloat}, {"min10float", ScalarKind::kFloat},
    {"min16int", ScalarKind::kInt},     {"min12int", ScalarKind::kInt},
    {"min16uint", ScalarKind::kUint},
};

// Sizes run from 1 to 4, so float5 matches no built-in type and ends as an unknown type.
bool IsSizeDigit(char c) { return c >= '1' && c <= '4'; }

// These names must match in full, with no size after them. kAny stands where the name gives no
// dimension.
struct ObjectName {
    std::string_view name;
    TypeClass cls;
    SamplerDim dim;
};

// SamplerState is `sampler`; the parser gives texture2D and the other casings
// as Texture2D.
constexpr ObjectName kObjectNames[] = {
    {"sampler", TypeClass::kSampler, SamplerDim::kAny},
    {"SamplerState", TypeClass::kSampler, SamplerDim::kAny},
    {"sampler1D", TypeClass::kSampler, SamplerDim::k1D},
    {"sampler2D", TypeClass::kSampler, SamplerDim::k2D},
    {"sampler3D", TypeClass::kSampler, SamplerDim::k3D},
    {"samplerCUBE", TypeClass::kSampler, SamplerDim::kCube},
    {"texture", TypeClass::kTexture, SamplerDim::kAny},
    {"Texture1D", TypeClass::kTexture, SamplerDim::k1D},
    {"Texture2D", TypeClass::kTexture, SamplerDim::k2D},
    {"Texture3D", TypeClass::kTexture, SamplerDim::k3D},
    {"TextureCube", TypeClass::kTexture, SamplerDim::kCube},
};

// Effect-file objects a pixel shader may declare and never use.
constexpr std::string_view kShaderObjectNames[] = {"PixelShader", "VertexShader", "pixelshader",
                                                   "vertexshader"};

const char* MajorityWord(bool row_major) { return row_major ? "row_major" : "column_major"; }

}  // namespace

// Returns null for an unknown name and reports nothing; the callers choose the message. A name
// that starts like a numeric type but has a bad suffix goes on through the later tables.
const Type* Analysis::BuiltinType(std::string_view name) const {
    for (const NumericBase& base : kNumericBases) {
        // The prefix test must come first: taking the rest of a name shorter than the prefix would
        // throw.
        if (name.substr(0, base.name.size()) != base.name) continue;
        const std::string_view rest = name.substr(base.name.size());
        if (rest.empty()) return types_->Scalar(base.kind);
        if (rest.size() == 1 && IsSizeDigit(rest[0]))
            return types_->Vector(base.kind, static_cast<uint32_t>(rest[0] - '0'));
        // For float3x4 the rest is "3x4", giving 3 rows and 4 columns. The false is a provisional
        // column majority, which ApplyMajority replaces with the one in force.
        if (rest.size() == 3 && IsSizeDigit(rest[0]) && rest[1] == 'x' && IsSizeDigit(rest[2]))
            return types_->Matrix(base.kind, static_cast<uint32_t>(rest[0] - '0'),
                                  static_cast<uint32_t>(rest[2] - '0'), false);
    }
    for (const ObjectName& object : kObjectNames) {
        if (object.name != name) continue;
        return object.cls == TypeClass::kSampler ? types_->Sampler(object.dim)
                                                 : types_->Texture(object.dim);
    }
    if (name == "SamplerComparisonState") return types_->ComparisonSampler();
    if (name == "void") return types_->Void();
    if (name == "string") return types_->String();
    // Shader objects get the string type, so checks that go by type cannot tell them from strings.
    for (std::string_view shader_object : kShaderObjectNames)
        if (name == shader_object) return types_->String();
    if (name == "vector") return types_->Vector(ScalarKind::kFloat, 4);
    if (name == "matrix") return types_->Matrix(ScalarKind::kFloat, 4, 4, false);
    return nullptr;
}

// Turns a written type into a Type and also stores it in syntax.resolved, which DeclareTypedef
// reads. Failures are reported here and give the error type, not null, so callers can read cls
// without a test. Array sizes are not part of it; ApplyArraySizes adds them.
const Type* Analysis::ResolveTypeSyntax(TypeSyntax& syntax) {
    const Type* type = nullptr;
    const NamedType* named = nullptr;
    if (syntax.inline_struct) {
        type = ResolveStruct(syntax.inline_struct);
    } else if (syntax.template_type && (syntax.name == "vector" || syntax.name == "matrix")) {
        const Type* element = ResolveTypeSyntax(*syntax.template_type);
        const size_t needed = syntax.name == "vector" ? 1 : 2;
        // The element's own resolution has already reported the error, so nothing more is said.
        if (element->cls == TypeClass::kError) return syntax.resolved = types_->Error();
        if (element->cls != TypeClass::kScalar) {
            Error(syntax.where,
                  syntax.name + "<" + TypeName(element) +
                      "> needs a scalar type: bool, int, uint, half, float or double");
            return syntax.resolved = types_->Error();
        }
        if (syntax.template_sizes.size() != needed) {
            Error(syntax.where, syntax.name == "vector"
                                    ? "vector<T, N> needs one size"
                                    : "matrix<T, ROWS, COLUMNS> needs two sizes");
            return syntax.resolved = types_->Error();
        }
        // matrix<float, 3, 4> fills both places with 3 and 4; vector<float, 3> fills the first and
        // leaves the second unused.
        uint32_t sizes[2] = {1, 1};
        for (size_t i = 0; i < needed; ++i) {
            Expr& size = *syntax.template_sizes[i];
            Check(size);
            const std::optional<int64_t> value = EvaluateInteger(size);
            if (!value || *value < 1 || *value > 4) {
                Error(size.where, "a size of " + syntax.name + " must be a constant from 1 to 4");
                return syntax.resolved = types_->Error();
            }
            sizes[i] = static_cast<uint32_t>(*value);
        }
        type = needed == 1 ? types_->Vector(element->scalar, sizes[0])
                           : types_->Matrix(element->scalar, sizes[0], sizes[1], false);
    } else {
        // The parser knows whether a declaration hides the built-in name.
        named = syntax.is_builtin ? nullptr : FindTypeName(syntax.name);
        // named is kept for ApplyMajority: the typedef's entry tells whether a majority was
        // written, which the type alone does not.
        type = named ? named->type : BuiltinType(syntax.name);
        if (!type) {
            Error(syntax.name_where, "'" + syntax.name + "' : unknown type");
            return syntax.resolved = types_->Error();
        }
        // Refuses `struct M x;` when M is, say, a typedef of float4x4.
        if (syntax.written_with_struct && type->cls != TypeClass::kStruct) {
            Error(syntax.name_where, "'" + syntax.name + "' is not a struct");
            return syntax.resolved = types_->Error();
        }
    }
    if (syntax.repeated_modifiers)
        Error(syntax.repeated_where,
              "'" + std::string(syntax::ModifierWord(syntax.repeated_modifiers)) +
                  "' is given twice");
    return syntax.resolved = ApplyMajority(type, syntax, named, syntax.name);
}

// Settles the majority of a matrix from the written word, then the typedef, then pack_row_major_.
// Its errors return the type unchanged, so the rest of the declaration is still checked against a
// usable type.
const Type* Analysis::ApplyMajority(const Type* type, const TypeSyntax& syntax,
                                    const NamedType* named, std::string_view written) {
    const bool row = (syntax.modifiers & kModRowMajor) != 0;
    const bool column = (syntax.modifiers & kModColumnMajor) != 0;
    if (type->cls == TypeClass::kError) return type;
    if (!row && !column) {
        if (type->cls == TypeClass::kMatrix && (!named || named->majority == Majority::kDefault))
            return types_->WithMajority(type, pack_row_major_);
        return type;
    }
    if (row && column) {
        Error(syntax.where, "'row_major' and 'column_major' cannot both apply");
        return type;
    }
    if (type->cls != TypeClass::kMatrix) {
        Error(syntax.where, "'" + std::string(MajorityWord(row)) +
                                "' applies only to matrix types, not to '" + TypeName(type) + "'");
        return type;
    }
    // Repeating the typedef's own majority is allowed; the opposite one is an error. A kRow
    // typedef used with column_major has row false, so the two differ.
    if (named && named->majority != Majority::kDefault &&
        (named->majority == Majority::kRow) != row) {
        Error(syntax.where, "'" + std::string(MajorityWord(row)) + "' on '" + std::string(written) +
                                "', which is " + MajorityWord(!row));
        return type;
    }
    return types_->WithMajority(type, row);
}

// Builds the type once and keeps it in decl->type. A later call returns it at once, so the fields
// are not checked again and the name is not declared twice.
const Type* Analysis::ResolveStruct(StructDecl* decl) {
    if (decl->type) return decl->type;
    StructInfo info;
    info.name = decl->name;
    if (!decl->base_name.empty()) {
        const NamedType* base = FindTypeName(decl->base_name);
        if (base && base->type->cls == TypeClass::kStruct) {
            // The base's fields are copied to the front, so they take the first places. If the
            // base is refused, the struct is still built from its own fields.
            info.fields = base->type->structure->fields;
        } else {
            const Type* builtin = base ? base->type : BuiltinType(decl->base_name);
            Error(decl->where, "'" + (builtin ? TypeName(builtin) : decl->base_name) +
                                   "' is not a struct: a struct can only derive from a struct");
        }
    }
    // Duplicates are searched from here on: with two base fields it is 2, so a field may repeat a
    // name from the base but not one of the struct's own.
    const size_t own_first = info.fields.size();
    const SourceLocation* checked = nullptr;
    for (auto& field : decl->fields) {
        // Fields declared together share their written modifiers: one check for all.
        const SourceLocation& where = field->type_syntax.where;
        if (field->type_syntax.modifiers &&
            !(checked && checked->line == where.line && checked->column == where.column &&
              checked->file == where.file)) {
            checked = &where;
            CheckModifiers(field->type_syntax, DeclarationPlace::kField, field->name);
        }
        // A field has no initializer to count from, so the null makes a field such as `float a[];`
        // an error.
        const Type* type = ResolveDeclaredType(field->type_syntax, field->array_sizes, nullptr);
        field->type = type;
        if (type->cls == TypeClass::kVoid) {
            Error(field->where, "'" + field->name + "' : a field cannot be void");
            // The field stays in the struct with the error type, so a later use of its name still
            // finds it.
            type = types_->Error();
        } else if (RefuseString(*field, DeclarationPlace::kField)) {
            type = types_->Error();
        }
        bool duplicate = false;
        for (size_t i = own_first; i < info.fields.size() && !duplicate; ++i)
            duplicate = info.fields[i].name == field->name;
        if (duplicate) {
            Error(field->where, "redefinition of '" + field->name + "'");
            // The first field of a name stays and the repeat is left out of the struct's type.
            continue;
        }
        StructField made;
        made.name = field->name;
        made.type = type;
        // Semantics are kept in upper case, so TexCoord0 and TEXCOORD0 compare equal. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        for (char c : field->semantic)
            made.semantic += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        info.fields.push_back(std::move(made));
    }
    // The sum is 64 bits wide and includes the base's fields. A struct over the limit loses its
    // fields but is still declared, so its name does not also count as unknown.
    uint64_t slots = 0;
    for (const StructField& field : info.fields) slots += SlotCount(field.type);
    if (slots > kMaxComponents) {
        Error(decl->where,
              "'" + (decl->name.empty() ? std::string("struct") : decl->name) + "' is too large");
        info.fields.clear();
    }
    decl->type = types_->Struct(std::move(info));
    // The name is declared after the fields are resolved, so a field cannot have the type of its
    // own struct. An unnamed struct is reached through decl->type alone.
    if (!decl->name.empty())
        DeclareTypeName(decl->name, {decl->type, Majority::kDefault}, decl->where);
    return decl->type;
}

void Analysis::DeclareTypedef(TypedefDecl* decl) {
    const uint32_t modifiers = decl->type_syntax.modifiers;
    CheckModifiers(decl->type_syntax, DeclarationPlace::kTypedef, decl->name);
    const Type* base = ResolveTypeSyntax(decl->type_syntax);
    decl->type = ApplyArraySizes(base, decl->array_sizes, nullptr);
    // The majority is stored beside the type because a matrix type has one in any case; kDefault
    // records that none was asked for.
    NamedType named{decl->type, Majority::kDefault};
    if (modifiers & kModRowMajor) named.majority = Majority::kRow;
    if (modifiers & kModColumnMajor) named.majority = Majority::kColumn;
    if (named.majority == Majority::kDefault && decl->type_syntax.resolved &&
        decl->type_syntax.resolved->cls == TypeClass::kMatrix) {
        // A matrix typedef without a majority of its own keeps its typedef's,
        // or else the pack_matrix majority in force, once a pragma gave one.
        const NamedType* inner = FindTypeName(decl->type_syntax.name);
        // After `typedef row_major float3x3 A; typedef A B;` B takes kRow from A. A built-in name
        // has no entry here, so the majority stays kDefault for the next test.
        if (inner) named.majority = inner->majority;
        if (named.majority == Majority::kDefault && pack_pragma_seen_)
            named.majority = pack_row_major_ ? Majority::kRow : Majority::kColumn;
    }
    // Comes last, so a typedef's own type and sizes cannot refer to the new name.
    DeclareTypeName(decl->name, named, decl->where);
}

const Type* Analysis::ResolveDeclaredType(TypeSyntax& syntax, std::vector<ExprPtr>& sizes,
                                          const Expr* initializer) {
    return ApplyArraySizes(ResolveTypeSyntax(syntax), sizes, initializer);
}

const Type* Analysis::SizedArray(const Type* element, uint64_t length, SourceLocation where) {
    // Every type stays within kMaxComponents, so that no count overflows.
    const uint64_t per_element = SlotCount(element);
    // Dividing the limit avoids a product that could overflow. If the limit were 100 and an
    // element took 16 slots, 100 / 16 = 6: a length of 6 passes and 7, needing 112, is refused. An
    // element without slots skips the division.
    if (per_element > 0 && length > kMaxComponents / per_element) {
        Error(where, "an array of " + std::to_string(length) + " '" + TypeName(element) +
                         "' is too large");
        return types_->Error();
    }
    return types_->Array(element, static_cast<uint32_t>(length));
}

// Applies the sizes in brackets to base. They are all evaluated first, then the array is built
// from the innermost size outward. initializer may be null and matters when the first size is left
// out.
const Type* Analysis::ApplyArraySizes(const Type* base, std::vector<ExprPtr>& sizes,
                                      const Expr* initializer) {
    // An array of void stays void, for the declaration to refuse.
    if (sizes.empty() || base->cls == TypeClass::kError || base->cls == TypeClass::kVoid)
        return base;
    std::vector<uint32_t> lengths(sizes.size(), 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!sizes[i]) continue;  // unsized: from the initializer, below
        Expr& size = *sizes[i];
        if (Check(size)->cls == TypeClass::kError) return types_->Error();
        const std::optional<int64_t> value = EvaluateInteger(size);
        if (!value) {
            Error(size.where, "an array size must be a constant expression");
            return types_->Error();
        }
        // The test for values below 1 comes first, so the cast to unsigned sees a positive number,
        // and the upper limit is checked before the value is narrowed to 32 bits.
        if (*value < 1 || static_cast<uint64_t>(*value) > kMaxArrayLength) {
            Error(size.where, "an array size must be from 1 to " + std::to_string(kMaxArrayLength) +
                                  ", not " + std::to_string(*value));
            return types_->Error();
        }
        lengths[i] = static_cast<uint32_t>(*value);
    }
    const Type* type = base;
    // For `float a[2][3]` this loop makes an array of 3 floats from sizes[1] and stops; sizes[0]
    // then makes 2 of those. The first size is handled apart because it may be missing.
    for (size_t i = sizes.size(); i-- > 1;) {
        if (!sizes[i]) {
            Error(initializer ? initializer->where : SourceLocation{},
                  "only the first size of an array can be left out");
            return types_->Error();
        }
        type = SizedArray(type, lengths[i], sizes[i]->where);
        if (type->cls == TypeClass::kError) return type;
    }
    if (sizes[0]) return SizedArray(type, lengths[0], sizes[0]->where);

    // float a[] = {...}: as many elements as the initializer fills.
    uint64_t length = 0;
    const uint64_t per_element = SlotCount(type);
    if (initializer && initializer->kind == ExprKind::kInitList && per_element > 0) {
        const uint64_t slots = InitListSlots(static_cast<const InitListExpr&>(*initializer));
        // For `float2 a[] = {1, 2, 3, 4, 5, 6}` 6 slots at 2 per element give a length of 3. Five
        // values would leave a remainder, so length stays 0 and the error below follows.
        if (slots % per_element == 0) length = slots / per_element;
    } else if (initializer && initializer->type && initializer->type->cls == TypeClass::kArray &&
               initializer->type->element == type) {
        // An array used as initializer gives its own length. Types are interned, so comparing
        // pointers is enough to see that the elements match.
        length = initializer->type->array_length;
    }
    // Zero stands for every way of failing to find a length: no initializer, one of another kind,
    // or a count that does not divide evenly.
    if (length == 0 || length > kMaxArrayLength) {
        Error(
            initializer ? initializer->where : SourceLocation{},
            "the size of this '" + TypeName(type) + "' array cannot be told from its initializer");
        return types_->Error();
    }
    // initializer cannot be null here, since both branches that set a length other than zero
    // require it.
    return SizedArray(type, length, initializer->where);
}

}  // namespace hlsl::semantic
