// The macros defined at a point of the run, with a cheap pre-check so that
// most identifiers are never looked up.
#pragma once

#include <bitset>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "preprocess/pp_token.h"

namespace hlsl {

struct Macro {
    enum class Builtin : uint8_t { kNone, kLine, kFile };

    std::string_view name;  // views stable storage, as every text here
    SourceLocation where;
    Builtin builtin = Builtin::kNone;
    bool function_like = false;
    bool variadic = false;  // the last parameter is __VA_ARGS__
    bool active = false;    // being expanded: its name is not expanded again
    std::vector<std::string_view> params;
    std::vector<PpToken> body;  // '#'/'##' operators kept; parameters marked in `param`
};

class MacroTable {
public:
    MacroTable();

    // False when `name` is surely not a macro.
    bool MaybeDefined(std::string_view name) const {
        return first_chars_[static_cast<unsigned char>(name[0])];
    }
    Macro* Find(std::string_view name);
    const Macro* Find(std::string_view name) const;

    // Replaces any macro of that name; the name must view stable storage.
    Macro* Define(Macro macro);
    void Undefine(std::string_view name);

    // While a macro call is being read a directive may replace a macro in
    // use; the old definition then lives on to the end of the run.
    void set_keep_replaced(bool keep) { keep_replaced_ = keep; }

private:
    void Retire(std::unique_ptr<Macro> old);

    std::unordered_map<std::string_view, std::unique_ptr<Macro>> macros_;
    std::vector<std::unique_ptr<Macro>> retired_;
    std::bitset<256> first_chars_;
    bool keep_replaced_ = false;
};

// Whether two definitions are the same, as a harmless redefinition needs.
bool SameDefinition(const Macro& a, const Macro& b);

}  // namespace hlsl
