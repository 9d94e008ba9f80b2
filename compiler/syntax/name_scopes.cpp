#include "syntax/name_scopes.h"

namespace hlsl::syntax {

void NameScopes::Pop() {
    if (marks_.empty()) return;
    const size_t mark = marks_.back();
    marks_.pop_back();
    while (entries_.size() > mark) {
        const Entry& entry = entries_.back();
        if (entry.hidden < 0) {
            innermost_.erase(entry.name);
        } else {
            innermost_[entry.name] = entry.hidden;
        }
        entries_.pop_back();
    }
}

NameScopes::Meaning NameScopes::Lookup(std::string_view name) const {
    if (innermost_.empty()) return Meaning::kUnknown;
    const auto found = innermost_.find(name);
    if (found == innermost_.end()) return Meaning::kUnknown;
    return entries_[found->second].is_type ? Meaning::kType : Meaning::kValue;
}

void NameScopes::Declare(std::string_view name, bool is_type) {
    const auto index = static_cast<int32_t>(entries_.size());
    const auto [slot, inserted] = innermost_.try_emplace(name, index);
    const int32_t hidden = inserted ? -1 : slot->second;
    slot->second = index;
    entries_.push_back({name, is_type, hidden});
}

}  // namespace hlsl::syntax
