// Names: globals in hash tables, locals in a stack where each links to the
// outer one it hides (a generated shader may hold thousands), and the ps_3_0
// rule that a for loop's variable outlives the loop.
#include "semantic/analysis.h"

namespace hlsl::semantic {

// Depth 0 is the global scope: the declaring methods test depth_ to choose between the global
// tables and the local stacks.
void Analysis::PushScope() { ++depth_; }

void Analysis::PushLocal(const Local& local) {
    // With x at index 0 of locals_, a second x pushed at index 3 gets shadowed = 0 and the entry
    // becomes 3. A new name starts from kNoLocal.
    const auto innermost = innermost_local_.try_emplace(local.name, kNoLocal).first;
    locals_.push_back(local);
    locals_.back().shadowed = innermost->second;
    innermost->second = static_cast<uint32_t>(locals_.size() - 1);
}

void Analysis::PopLocal() {
    // The hidden index must be read before pop_back destroys the record. If nothing was hidden the
    // entry stays, holding kNoLocal, so lookups test for that too.
    innermost_local_.find(locals_.back().name)->second = locals_.back().shadowed;
    locals_.pop_back();
}

void Analysis::PopScope() {
    while (!locals_.empty() && locals_.back().depth >= depth_) PopLocal();
    while (!local_types_.empty() && local_types_.back().depth >= depth_) local_types_.pop_back();
    --depth_;
}

// Closes the loop's scope itself, so the caller must not call PopScope. The loop's variables are
// copied first, because closing the scope removes them, then pushed again one scope further out in
// their old order.
void Analysis::KeepAfterLoop(size_t first_local) {
    std::vector<Local> kept;
    for (size_t i = first_local; i < locals_.size(); ++i)
        if (locals_[i].depth == depth_ && !locals_[i].after_loop) kept.push_back(locals_[i]);
    PopScope();
    for (Local& local : kept) {
        local.depth = depth_;
        local.after_loop = true;
        PushLocal(local);
    }
}

bool Analysis::DeclareVariable(VarDecl* var) {
    if (depth_ == 0) {
        if (!globals_.emplace(var->name, var).second) {
            Error(var->where, "redefinition of '" + var->name + "'");
            return false;
        }
        return true;
    }
    // A for loop's variable declared again by a later loop: the newest one counts.
    bool warned = false;
    const auto innermost = innermost_local_.find(var->name);
    const uint32_t first = innermost == innermost_local_.end() ? kNoLocal : innermost->second;
    // Follows the locals of this name from the newest outward. Their depths never rise along the
    // way, so at depth 3 a local at depth 2 is still looked at and one at depth 1 ends the walk.
    for (uint32_t i = first; i != kNoLocal; i = locals_[i].shadowed) {
        if (locals_[i].depth + 1 < depth_) break;
        if (!locals_[i].after_loop && locals_[i].depth == depth_) {
            Error(var->where, "redefinition of '" + var->name + "'");
            return false;
        }
        // After a loop at depth 2, its i is kept at depth 2; the next loop declares its own i at
        // depth 3, which is 2 + 1, and gets the warning. Several kept ones still give one warning.
        if (locals_[i].after_loop && !warned && depth_ == locals_[i].depth + 1 &&
            var_in_for_init_) {
            Warning(var->where, "'" + var->name + "' stays declared after its for loop");
            warned = true;
        }
    }
    PushLocal({var->name, var, depth_, false});
    return true;
}

VarDecl* Analysis::FindVariable(std::string_view name) const {
    if (const auto innermost = innermost_local_.find(name);
        innermost != innermost_local_.end() && innermost->second != kNoLocal)
        return locals_[innermost->second].decl;
    const auto found = globals_.find(name);
    return found == globals_.end() ? nullptr : found->second;
}

void Analysis::DeclareTypeName(std::string_view name, const NamedType& named,
                               SourceLocation where) {
    if (name.empty()) return;
    if (depth_ == 0) {
        if (!global_types_.emplace(name, named).second)
            Error(where, "redefinition of '" + std::string(name) + "'");
        return;
    }
    // The scan stops at the first entry of an outer scope, so a local type may hide an outer one
    // but not repeat a name of its own scope.
    for (size_t i = local_types_.size(); i-- > 0 && local_types_[i].depth == depth_;) {
        if (local_types_[i].name == name) {
            Error(where, "redefinition of '" + std::string(name) + "'");
            return;
        }
    }
    local_types_.push_back({name, named, depth_});
}

// The newest local type wins, then the global one. The result points into the table, so it must
// not be kept after the type's scope is closed.
const NamedType* Analysis::FindTypeName(std::string_view name) const {
    for (size_t i = local_types_.size(); i-- > 0;)
        if (local_types_[i].name == name) return &local_types_[i].named;
    const auto found = global_types_.find(name);
    return found == global_types_.end() ? nullptr : &found->second;
}

std::vector<FunctionDecl*>* Analysis::FindFunctions(std::string_view name) {
    const auto found = functions_.find(name);
    return found == functions_.end() ? nullptr : &found->second;
}

}  // namespace hlsl::semantic
