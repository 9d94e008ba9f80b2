// What lowering needs to know about a function body before lowering it: which
// variables it writes (the others become plain values), and how it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "syntax/ast.h"

namespace hlsl::lower {

struct FunctionFacts {
    std::vector<const VarDecl*> written;  // sorted
    uint32_t returns = 0;                 // return statements
    bool ends_with_return = false;        // the body's last top-level statement is a return
    bool Writes(const VarDecl* decl) const;
};

// The facts of one statement, a loop's body.
FunctionFacts FactsOfStatement(const Stmt* stmt);

class FactsCache {
public:
    const FunctionFacts& Of(const FunctionDecl* function);

private:
    std::unordered_map<const FunctionDecl*, std::unique_ptr<FunctionFacts>> facts_;
};

// The declaration an lvalue expression stores into: through fields,
// elements, swizzles and (for out arguments) casts; nullptr when none.
const VarDecl* RootDecl(const Expr* expr);

// Whether every path through `stmt` ends in return, break or continue.
bool AlwaysExits(const Stmt* stmt);

// Whether `stmt` holds a break that leaves the switch or loop around it.
bool HasOwnBreak(const Stmt* stmt);

// The out and inout argument positions of an intrinsic (sincos, modf, frexp).
bool IsIntrinsicTarget(IntrinsicId id, size_t argument);

}  // namespace hlsl::lower
