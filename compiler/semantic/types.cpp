#include "semantic/types.h"

#include <utility>

namespace hlsl {

namespace {

constexpr int kKinds = 6;

Type MakeNumeric(TypeClass cls, ScalarKind kind, uint32_t rows, uint32_t cols, bool row_major) {
    Type type;
    type.cls = cls;
    type.scalar = kind;
    type.rows = static_cast<uint8_t>(rows);
    type.cols = static_cast<uint8_t>(cols);
    type.row_major = row_major;
    return type;
}

}  // namespace

const char* SamplerDimName(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k1D: return "1D";
        case SamplerDim::k2D: return "2D";
        case SamplerDim::k3D: return "3D";
        case SamplerDim::kCube: return "CUBE";
        case SamplerDim::kAny: break;
    }
    return "";
}

uint32_t Type::ComponentCount() const {
    switch (cls) {
        case TypeClass::kScalar:
        case TypeClass::kVector:
        case TypeClass::kMatrix: return uint32_t{rows} * cols;
        case TypeClass::kArray: return element ? element->ComponentCount() * array_length : 0;
        case TypeClass::kStruct: {
            uint32_t count = 0;
            if (structure)
                for (const StructField& field : structure->fields)
                    count += field.type ? field.type->ComponentCount() : 0;
            return count;
        }
        default: return 0;
    }
}

TypeTable::TypeTable() {
    Type plain;
    plain.cls = TypeClass::kVoid;
    void_ = &types_.emplace_back(plain);
    plain.cls = TypeClass::kError;
    error_ = &types_.emplace_back(plain);
    plain.cls = TypeClass::kString;
    string_ = &types_.emplace_back(plain);
    for (int k = 0; k < kKinds; ++k) {
        const auto kind = static_cast<ScalarKind>(k);
        scalars_[k] = &types_.emplace_back(MakeNumeric(TypeClass::kScalar, kind, 1, 1, false));
        for (uint32_t c = 1; c <= 4; ++c)
            vectors_[k][c - 1] =
                &types_.emplace_back(MakeNumeric(TypeClass::kVector, kind, 1, c, false));
        for (uint32_t r = 1; r <= 4; ++r)
            for (uint32_t c = 1; c <= 4; ++c)
                for (int major = 0; major < 2; ++major)
                    matrices_[k][r - 1][c - 1][major] = &types_.emplace_back(
                        MakeNumeric(TypeClass::kMatrix, kind, r, c, major != 0));
    }
}

const Type* TypeTable::Scalar(ScalarKind kind) { return scalars_[static_cast<int>(kind)]; }

const Type* TypeTable::Vector(ScalarKind kind, uint32_t size) {
    if (size < 1 || size > 4) return error_;
    return vectors_[static_cast<int>(kind)][size - 1];
}

const Type* TypeTable::Matrix(ScalarKind kind, uint32_t rows, uint32_t cols, bool row_major) {
    if (rows < 1 || rows > 4 || cols < 1 || cols > 4) return error_;
    return matrices_[static_cast<int>(kind)][rows - 1][cols - 1][row_major ? 1 : 0];
}

const Type* TypeTable::Numeric(TypeClass cls, ScalarKind kind, uint32_t rows, uint32_t cols) {
    switch (cls) {
        case TypeClass::kScalar: return Scalar(kind);
        case TypeClass::kVector: return Vector(kind, cols);
        case TypeClass::kMatrix: return Matrix(kind, rows, cols, false);
        default: return error_;
    }
}

const Type* TypeTable::Intern(const Type& type) {
    const auto key = std::make_tuple(static_cast<int>(type.cls), static_cast<int>(type.sampler_dim),
                                     type.comparison, type.element, type.array_length);
    const auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    const Type* made = &types_.emplace_back(type);
    index_.emplace(key, made);
    return made;
}

const Type* TypeTable::Array(const Type* element, uint32_t length) {
    if (!element || element->cls == TypeClass::kError) return error_;
    Type type;
    type.cls = TypeClass::kArray;
    type.element = element;
    type.array_length = length;
    const Type* innermost = element;
    while (innermost->cls == TypeClass::kArray) innermost = innermost->element;
    type.scalar = innermost->scalar;
    return Intern(type);
}

const Type* TypeTable::Sampler(SamplerDim dim) {
    Type type;
    type.cls = TypeClass::kSampler;
    type.sampler_dim = dim;
    return Intern(type);
}

const Type* TypeTable::Texture(SamplerDim dim) {
    Type type;
    type.cls = TypeClass::kTexture;
    type.sampler_dim = dim;
    return Intern(type);
}

const Type* TypeTable::ComparisonSampler() {
    Type type;
    type.cls = TypeClass::kSampler;
    type.comparison = true;
    return Intern(type);
}

const Type* TypeTable::Struct(StructInfo info) {
    StructInfo& stored = structs_.emplace_back(std::move(info));
    Type type;
    type.cls = TypeClass::kStruct;
    type.structure = &stored;
    return &types_.emplace_back(type);
}

const Type* TypeTable::WithScalar(const Type* type, ScalarKind kind) {
    if (!type || !type->IsNumeric()) return nullptr;
    if (type->cls == TypeClass::kMatrix)
        return Matrix(kind, type->rows, type->cols, type->row_major);
    return Numeric(type->cls, kind, type->rows, type->cols);
}

const Type* TypeTable::WithMajority(const Type* type, bool row_major) {
    if (!type || type->cls != TypeClass::kMatrix) return type;
    return Matrix(type->scalar, type->rows, type->cols, row_major);
}

const char* ScalarName(ScalarKind kind) {
    switch (kind) {
        case ScalarKind::kBool: return "bool";
        case ScalarKind::kInt: return "int";
        case ScalarKind::kUint: return "uint";
        case ScalarKind::kHalf: return "half";
        case ScalarKind::kFloat: return "float";
        case ScalarKind::kDouble: return "double";
    }
    return "float";
}

std::string TypeName(const Type* type) {
    if (!type) return "<none>";
    switch (type->cls) {
        case TypeClass::kVoid: return "void";
        case TypeClass::kScalar: return ScalarName(type->scalar);
        case TypeClass::kVector: return ScalarName(type->scalar) + std::to_string(type->cols);
        case TypeClass::kMatrix:
            return ScalarName(type->scalar) + std::to_string(type->rows) + "x" +
                   std::to_string(type->cols);
        case TypeClass::kArray: {
            // float a[2][3] is "float[2][3]": the sizes read outermost first.
            std::string sizes;
            const Type* inner = type;
            while (inner->cls == TypeClass::kArray) {
                sizes += "[" + std::to_string(inner->array_length) + "]";
                inner = inner->element;
            }
            return TypeName(inner) + sizes;
        }
        case TypeClass::kStruct:
            return type->structure && !type->structure->name.empty() ? type->structure->name
                                                                     : "struct";
        case TypeClass::kSampler:
            if (type->comparison) return "SamplerComparisonState";
            return std::string("sampler") + SamplerDimName(type->sampler_dim);
        case TypeClass::kTexture:
            switch (type->sampler_dim) {
                case SamplerDim::kAny: return "texture";
                case SamplerDim::kCube: return "TextureCube";
                default: return std::string("Texture") + SamplerDimName(type->sampler_dim);
            }
        case TypeClass::kString: return "string";
        case TypeClass::kError: break;
    }
    return "<error>";
}

}  // namespace hlsl
