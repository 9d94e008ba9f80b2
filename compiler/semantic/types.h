// The types of HLSL as semantic analysis sees them. Types are interned by a
// TypeTable, so two types are the same type exactly when their pointers are equal.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace hlsl {

enum class ScalarKind : uint8_t { kBool, kInt, kUint, kHalf, kFloat, kDouble };

enum class TypeClass : uint8_t {
    kVoid,
    kScalar,  // rows = cols = 1
    kVector,  // rows = 1, cols = 1..4 (float1 is a vector of one)
    kMatrix,  // rows x cols, each 1..4
    kArray,   // element x array_length
    kStruct,
    kSampler,  // sampler (= SamplerState), sampler1D/2D/3D/CUBE, SamplerComparisonState
    kTexture,  // texture (untyped), Texture1D/2D/3D/Cube in any casing
    kString,
    kError,  // after an error, so that one mistake gives one message
};

enum class SamplerDim : uint8_t { kAny, k1D, k2D, k3D, kCube };

struct Type;

struct StructField {
    std::string name;
    const Type* type = nullptr;
    std::string semantic;  // upper-cased, "" when none
};

struct StructInfo {
    std::string name;                 // "" for an anonymous struct
    std::vector<StructField> fields;  // a base struct's fields first
};

struct Type {
    TypeClass cls = TypeClass::kError;
    ScalarKind scalar = ScalarKind::kFloat;  // numeric classes, and arrays' innermost numeric
    uint8_t rows = 1;
    uint8_t cols = 1;
    bool row_major = false;         // matrices only
    const Type* element = nullptr;  // arrays
    uint32_t array_length = 0;      // arrays
    const StructInfo* structure = nullptr;
    // Samplers and textures. A texture of a dimension has the methods that
    // sample it, t.Sample(s, uv); an untyped `texture` only names one for
    // sampler_state blocks.
    SamplerDim sampler_dim = SamplerDim::kAny;
    bool comparison = false;  // SamplerComparisonState: nothing in ps_3_0 samples with it

    bool IsNumeric() const {
        return cls == TypeClass::kScalar || cls == TypeClass::kVector || cls == TypeClass::kMatrix;
    }
    bool IsObject() const {
        return cls == TypeClass::kSampler || cls == TypeClass::kTexture ||
               cls == TypeClass::kString;
    }
    bool IsComposite() const { return cls == TypeClass::kArray || cls == TypeClass::kStruct; }
    // Components of a numeric type, or of everything an array or struct holds
    // (what initializer lists and component-wise casts count); 0 for objects.
    uint32_t ComponentCount() const;
};

class TypeTable {
public:
    TypeTable();
    TypeTable(const TypeTable&) = delete;
    TypeTable& operator=(const TypeTable&) = delete;

    const Type* Void() const { return void_; }
    const Type* Error() const { return error_; }
    const Type* String() const { return string_; }
    const Type* Scalar(ScalarKind kind);
    const Type* Vector(ScalarKind kind, uint32_t size);
    const Type* Matrix(ScalarKind kind, uint32_t rows, uint32_t cols, bool row_major);
    const Type* Array(const Type* element, uint32_t length);
    // Sampler(kAny) is `sampler` and `SamplerState`, one type.
    const Type* Sampler(SamplerDim dim);
    const Type* ComparisonSampler();
    // Texture(kAny) is the untyped `texture`.
    const Type* Texture(SamplerDim dim);
    // Each call makes a new, distinct struct type.
    const Type* Struct(StructInfo info);
    // Same shape, other scalar kind (arrays and structs: nullptr).
    const Type* WithScalar(const Type* type, ScalarKind kind);
    // A numeric type of `kind` with `rows` x `cols` in the class given:
    // kScalar, kVector (rows 1) or kMatrix; column_major matrices.
    const Type* Numeric(TypeClass cls, ScalarKind kind, uint32_t rows, uint32_t cols);
    // The same matrix with the other majority (others: unchanged).
    const Type* WithMajority(const Type* type, bool row_major);

private:
    const Type* Intern(const Type& type);

    std::deque<Type> types_;
    std::deque<StructInfo> structs_;
    // Objects and arrays: (class, dim, comparison, element, length).
    std::map<std::tuple<int, int, bool, const Type*, uint32_t>, const Type*> index_;
    // Numeric types, built up front so that the hot paths never search.
    const Type* scalars_[6] = {};
    const Type* vectors_[6][4] = {};
    const Type* matrices_[6][4][4][2] = {};
    const Type* void_;
    const Type* error_;
    const Type* string_;
};

// The type as the shader names it: "float3", "int2x2", "float[4]", "S", "sampler2D".
std::string TypeName(const Type* type);

// "1D", "2D", "3D", "CUBE" as type names end; "" for a plain sampler's.
const char* SamplerDimName(SamplerDim dim);

// The name of a scalar kind: "bool", "int", "uint", "half", "float", "double".
const char* ScalarName(ScalarKind kind);

}  // namespace hlsl
