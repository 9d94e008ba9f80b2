// Which names denote types where the parser stands: structs and typedefs
// declared so far, in nested scopes, and the variables that hide a type name
// (`float4 float = ...;` in a function makes `float` a variable there).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hlsl::syntax {

class NameScopes {
public:
    enum class Meaning : uint8_t { kUnknown, kType, kValue };

    void Push() { marks_.push_back(entries_.size()); }
    void Pop();
    bool AtGlobalScope() const { return marks_.empty(); }

    void DeclareType(std::string_view name) { Declare(name, true); }
    // Only a name that is a type here needs hiding; other values are not kept.
    void DeclareValue(std::string_view name, bool hides_type) {
        if (hides_type) Declare(name, false);
    }

    // What the innermost declaration of `name` made it; kUnknown when the
    // program declared no such type and hid none.
    Meaning Lookup(std::string_view name) const;

private:
    struct Entry {
        std::string_view name;
        bool is_type;
        int32_t hidden;  // the entry this one hides, or -1
    };
    void Declare(std::string_view name, bool is_type);

    std::vector<Entry> entries_;
    std::vector<size_t> marks_;  // entries_.size() at each Push
    std::unordered_map<std::string_view, int32_t> innermost_;
};

}  // namespace hlsl::syntax
