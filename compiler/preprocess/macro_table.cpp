#include "preprocess/macro_table.h"

#include <utility>

namespace hlsl {

MacroTable::MacroTable() {
    macros_.reserve(64);
    Macro line;
    line.name = "__LINE__";
    line.builtin = Macro::Builtin::kLine;
    Define(line);
    Macro file;
    file.name = "__FILE__";
    file.builtin = Macro::Builtin::kFile;
    Define(file);
}

const Macro* MacroTable::Find(std::string_view name) const {
    if (!MaybeDefined(name)) return nullptr;
    auto it = macros_.find(name);
    return it == macros_.end() ? nullptr : it->second.get();
}

Macro* MacroTable::Find(std::string_view name) {
    return const_cast<Macro*>(std::as_const(*this).Find(name));
}

Macro* MacroTable::Define(Macro macro) {
    first_chars_.set(static_cast<unsigned char>(macro.name[0]));
    std::string_view name = macro.name;
    std::unique_ptr<Macro>& slot = macros_[name];
    Retire(std::move(slot));
    slot = std::make_unique<Macro>(std::move(macro));
    return slot.get();
}

void MacroTable::Undefine(std::string_view name) {
    auto it = macros_.find(name);
    if (it == macros_.end()) return;
    Retire(std::move(it->second));
    macros_.erase(it);
}

void MacroTable::Retire(std::unique_ptr<Macro> old) {
    if (old != nullptr && keep_replaced_) retired_.push_back(std::move(old));
}

bool SameDefinition(const Macro& a, const Macro& b) {
    if (a.function_like != b.function_like || a.variadic != b.variadic || a.params != b.params ||
        a.body.size() != b.body.size()) {
        return false;
    }
    for (size_t i = 0; i < a.body.size(); ++i) {
        const PpToken& x = a.body[i];
        const PpToken& y = b.body[i];
        bool x_space = i > 0 && (x.flags & kSpaceBefore);
        bool y_space = i > 0 && (y.flags & kSpaceBefore);
        if (x.text != y.text || x_space != y_space) return false;
    }
    return true;
}

}  // namespace hlsl
