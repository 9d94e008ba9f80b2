// One file's open #if groups: which group is live, and what #elif, #else
// and #endif may still follow.
#pragma once

#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace hlsl {

class ConditionalStack {
public:
    struct Group {
        SourceLocation where;        // of the opening directive's '#'
        std::string_view directive;  // "#if", "#ifdef" or "#ifndef"
        bool dead = false;           // inside a skipped group: no branch is ever live
        bool taken = false;          // some branch was live
        bool in_else = false;
        bool live = false;
    };

    bool active() const { return groups_.empty() || groups_.back().live; }
    bool empty() const { return groups_.empty(); }
    Group& top() { return groups_.back(); }
    const std::vector<Group>& groups() const { return groups_; }

    void Open(SourceLocation where, std::string_view directive, bool condition) {
        Group group{where, directive};
        group.dead = !active();
        group.live = !group.dead && condition;
        group.taken = group.live;
        groups_.push_back(group);
    }
    // #elif or #else whose condition is `condition`: live when nothing was before.
    void Branch(bool condition) {
        Group& group = groups_.back();
        group.live = !group.dead && !group.taken && condition;
        group.taken = group.taken || group.live;
    }
    // Whether an #elif here needs its expression evaluated.
    bool BranchCanBeTaken() const { return !groups_.back().dead && !groups_.back().taken; }
    void Close() { groups_.pop_back(); }

private:
    std::vector<Group> groups_;
};

}  // namespace hlsl
