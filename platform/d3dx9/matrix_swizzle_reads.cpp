/*
 * Replaces matrix swizzles in glslang's tree with a vector built from single component reads. One
 * traversal does it all: function calls are examined on the way down, while their arguments still
 * show as matrix swizzles, and the swizzles are rewritten on the way up. What cannot be rewritten
 * is refused, and the first refusal is handed to the caller.
 */
#include "d3dx9/matrix_swizzle_reads.h"

// NOTE: see hlsl_front_end.cpp; the HLSL parts of glslang's headers need it.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/MachineIndependent/localintermediate.h>

namespace stand_in {

namespace {

using glslang::TIntermBinary;
using glslang::TIntermTyped;

bool IsMatrixSwizzle(const TIntermNode* node) {
    const TIntermBinary* binary = node ? node->getAsBinaryNode() : nullptr;
    return binary && binary->getOp() == glslang::EOpMatrixSwizzle;
}

// Whether evaluating the node again gives the same value with no effect.
bool IsRepeatable(const TIntermTyped* node) {
    // The matrix operand is read once for every component, so it must bear repeating. `ms[i]` with
    // plain variables does; `ms[i++]` or a call's result does not, as its effect would happen
    // several times.
    if (node->getAsSymbolNode() || node->getAsConstantUnion()) return true;
    const TIntermBinary* binary = node->getAsBinaryNode();
    if (!binary) return false;
    switch (binary->getOp()) {
        case glslang::EOpIndexDirect: case glslang::EOpIndexIndirect:
        case glslang::EOpIndexDirectStruct: case glslang::EOpVectorSwizzle:
            return IsRepeatable(binary->getLeft()) && IsRepeatable(binary->getRight());
        default:
            return false;
    }
}

class MatrixSwizzleReads : public glslang::TIntermTraverser {
public:
    explicit MatrixSwizzleReads(glslang::TIntermediate* ast)
        : glslang::TIntermTraverser(true, false, true), ast_(ast) {}

    // Before the arguments are rewritten.
    bool visitAggregate(glslang::TVisit visit, glslang::TIntermAggregate* call) override {
        // This must be the visit before the children: visitBinary changes the operator, and
        // IsMatrixSwizzle would no longer recognise the argument.
        if (visit != glslang::EvPreVisit || call->getOp() != glslang::EOpFunctionCall) return true;
        const glslang::TQualifierList& qualifiers = call->getQualifierList();
        const glslang::TIntermSequence& arguments = call->getSequence();
        for (size_t i = 0; i < arguments.size() && i < qualifiers.size(); ++i) {
            // An out or inout argument is stored to after the call, and a vector constructed from
            // components offers no place to store.
            const bool written = qualifiers[i] == glslang::EvqOut ||
                                 qualifiers[i] == glslang::EvqInOut;
            if (written && IsMatrixSwizzle(arguments[i])) Refuse(arguments[i]->getLoc(), true);
        }
        return true;
    }

    // After the operands: swizzles inside the matrix operand are rewritten first.
    bool visitBinary(glslang::TVisit visit, TIntermBinary* node) override {
        if (visit != glslang::EvPostVisit || node->getOp() != glslang::EOpMatrixSwizzle) return true;
        TIntermTyped* matrix = node->getLeft();
        // The refused node is left as it is and the walk goes on, so other swizzles are still
        // rewritten.
        if (!IsRepeatable(matrix)) {
            Refuse(node->getLoc(), false);
            return true;
        }
        // The selector holds (row, column) pairs of the source; in glslang's
        // types the row is the outer index.
        const glslang::TIntermSequence& pairs = node->getRight()->getAsAggregate()->getSequence();
        const glslang::TSourceLoc loc = node->getLoc();
        // Building a TType from another with an index takes off the outer dimension: first matrix
        // to row, then row to component.
        const glslang::TType row_type(matrix->getType(), 0);
        const glslang::TType component_type(row_type, 0);
        auto* vector = new glslang::TIntermAggregate(ast_->mapTypeToConstructorOp(node->getType()));
        vector->setType(node->getType());
        vector->setLoc(loc);
        auto* identity = new glslang::TIntermAggregate(glslang::EOpSequence);
        // For `_m01_m20` the pairs are 0, 1, 2, 0. The vector becomes (m[0][1], m[2][0]), and i /
        // 2 yields the identity selector 0, 1.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            TIntermTyped* row = ast_->addIndex(glslang::EOpIndexDirect, matrix,
                                               Index(pairs[i], loc), loc);
            // addIndex leaves the type of the new node to its caller, so both index steps set it
            // themselves.
            row->setType(row_type);
            TIntermTyped* component = ast_->addIndex(glslang::EOpIndexDirect, row,
                                                     Index(pairs[i + 1], loc), loc);
            component->setType(component_type);
            vector->getSequence().push_back(component);
            identity->getSequence().push_back(ast_->addConstantUnion(int(i / 2), loc));
        }
        // The node stays where its parent holds it: an identity swizzle of the
        // vector keeps it a binary node.
        node->setOp(glslang::EOpVectorSwizzle);
        // The old operand now hangs below the vector, once per component, as one shared node and
        // not as copies. The node's own type already fits, since the vector was given the same
        // one.
        node->setLeft(vector);
        node->setRight(identity);
        return true;
    }

    std::optional<RefusedSwizzle> refused;

private:
    glslang::TIntermConstantUnion* Index(TIntermNode* selector, const glslang::TSourceLoc& loc) {
        // Selector entries must be integer constants; they are read without a check. A fresh
        // constant is made for each index.
        return ast_->addConstantUnion(selector->getAsConstantUnion()->getConstArray()[0].getIConst(),
                                      loc);
    }

    void Refuse(const glslang::TSourceLoc& loc, bool as_out_argument) {
        // Only the first refusal in walk order is kept.
        if (!refused) refused = RefusedSwizzle{loc, as_out_argument};
    }

    glslang::TIntermediate* ast_;
};

}  // namespace

// Returns nullopt when nothing was refused, which includes an empty tree. When a refusal is
// returned the tree may already be partly rewritten.
std::optional<RefusedSwizzle> RewriteMatrixSwizzleReads(glslang::TIntermediate* ast) {
    if (!ast->getTreeRoot()) return std::nullopt;
    MatrixSwizzleReads reads(ast);
    ast->getTreeRoot()->traverse(&reads);
    return reads.refused;
}

}  // namespace stand_in
