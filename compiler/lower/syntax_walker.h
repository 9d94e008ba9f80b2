// A walk over a function body before it is lowered: every statement and
// expression in source order, each passed to the hooks before its parts.
#pragma once

#include "syntax/ast.h"

namespace hlsl::lower {

class SyntaxWalker {
public:
    virtual ~SyntaxWalker() = default;
    void Statement(const Stmt* stmt);
    void Expression(const Expr* expr);

protected:
    virtual void OnStatement(const Stmt*) {}
    virtual void OnExpression(const Expr*) {}
};

}  // namespace hlsl::lower
