// Nodes in a NodeArena and nodes from new side by side: each is destroyed
// once, none overlaps another, a copy never takes another's arena flag, and
// a unit moved over another keeps its own nodes.
#include "syntax/node_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "preprocess/preprocessor.h"
#include "syntax/parser.h"

namespace hlsl {
namespace {

// The destructor writes through `destroyed` without a null check, so the pointer has to be set
// before an object dies. The tests set it right after creating a node, and a copy takes the
// pointer over along with the text.
struct Counted {
    ~Counted() { ++*destroyed; }
    ArenaFlag in_arena;
    int* destroyed = nullptr;
    std::string text;  // long enough to own heap memory
};

// Bigger than an arena block: it gets a block of its own.
struct Huge : Counted {
    char payload[64 * 1024] = {};
};

TEST(NodeArenaTest, EachNodeIsDestroyedOnceAndKeepsItsOwnMemory) {
    int destroyed = 0;
    {
        NodeArena arena;
        std::vector<NodePtr<Counted>> nodes;
        for (int i = 0; i < 3000; ++i) {
            // This test comes first, so an index that fits both rules, such as 350, is a Huge from
            // the arena and not a node from new.
            if (i % 100 == 50) {
                nodes.push_back(NodePtr<Counted>(arena.Make<Huge>()));
            } else if (i % 7 == 0) {
                nodes.push_back(std::make_unique<Counted>());  // from new
            } else {
                nodes.push_back(NodePtr<Counted>(arena.Make<Counted>()));
            }
            nodes.back()->destroyed = &destroyed;
            nodes.back()->text = "node number " + std::to_string(i) + " of the arena test";
        }
        for (int i = 0; i < 3000; ++i) {
            // Mirrors the order of the branches above: 350 is a multiple of 7 but was made as
            // Huge, so its flag is expected to be set.
            EXPECT_EQ(nodes[i]->in_arena.set(), i % 7 != 0 || i % 100 == 50) << i;
            // Read back after all 3000 nodes exist, so a later node placed over an earlier one
            // would show up as a damaged string.
            EXPECT_EQ(nodes[i]->text, "node number " + std::to_string(i) + " of the arena test");
            EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes[i].get()) % alignof(Counted), 0u) << i;
        }
        // Drops the last 2000 nodes while the arena is still alive. The other 1000 go at the end
        // of the scope, where `nodes`, declared after `arena`, is destroyed before it.
        nodes.resize(1000);
        EXPECT_EQ(destroyed, 2000);
    }
    EXPECT_EQ(destroyed, 3000);
}

TEST(NodeArenaTest, ACopyKeepsItsOwnFlag) {
    NodeArena arena;
    int destroyed = 0;
    NodePtr<Counted> in_arena(arena.Make<Counted>());
    in_arena->destroyed = &destroyed;
    NodePtr<Counted> from_new = std::make_unique<Counted>();
    from_new->destroyed = &destroyed;
    *from_new = *in_arena;  // delete must still free it
    EXPECT_FALSE(from_new->in_arena.set());
    // Copy construction, where the lines before used assignment: a local on the stack must not
    // claim to live in the arena either.
    Counted local = *in_arena;
    EXPECT_FALSE(local.in_arena.set());
    *in_arena = local;
    // The opposite direction: assigning from an object without the flag must not clear the flag of
    // a node that does live in the arena.
    EXPECT_TRUE(in_arena->in_arena.set());
}

std::string FirstFunctionName(const TranslationUnit& unit) {
    for (const TopLevel& item : unit.items) {
        if (item.kind == TopLevel::Kind::kFunction) return item.function->name;
    }
    return "";
}

// The preprocessor's output is moved into `keep` and parsed from there, so the tokens outlive this
// call for as long as the caller's vector does.
TranslationUnit ParseText(const std::string& text, std::vector<PreprocessOutput>* keep) {
    Diagnostics diagnostics;
    keep->push_back(Preprocess("main.fx", text, nullptr, &diagnostics));
    TranslationUnit unit = Parse(keep->back().tokens, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError()) << text;
    return unit;
}

TEST(NodeArenaTest, AMovedUnitKeepsItsNodesAndTheOldOnesGo) {
    std::vector<PreprocessOutput> texts;
    TranslationUnit unit = ParseText("float f(float x) { return x * 2 + 1; }", &texts);
    // Move assignment onto a unit that already owns the nodes of `f`; the checks below then read
    // the nodes of `g` through it.
    unit = ParseText("float4 g() : COLOR { float a = 1; return a.xxxx; }", &texts);
    ASSERT_EQ(FirstFunctionName(unit), "g");
    // The casts here are unchecked. They rely on the source text above: the body is a block whose
    // second statement is a return.
    const auto* body = static_cast<const BlockStmt*>(unit.items[0].function->body.get());
    ASSERT_EQ(body->statements.size(), 2u);
    EXPECT_TRUE(body->statements[1]->in_arena.set());
    const auto* ret = static_cast<const ReturnStmt*>(body->statements[1].get());
    EXPECT_EQ(ret->value->kind, ExprKind::kMember);

    TranslationUnit moved(std::move(unit));
    EXPECT_EQ(FirstFunctionName(moved), "g");
}

}  // namespace
}  // namespace hlsl
