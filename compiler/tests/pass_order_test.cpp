// The pass table against its orderings: the table as it stands keeps every one, a table
// reordered against any one of them is caught with that ordering's reason, and the passes
// run in the table's order, folding and dead-code removal again while a branch settles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile_cases.h"
#include "optimize/passes.h"

namespace hlsl {
namespace {

using optimize::Pass;
using optimize::PassOrder;

std::vector<std::string> Names(const std::vector<Pass>& passes) {
    std::vector<std::string> names;
    for (const Pass& pass : passes) names.emplace_back(pass.name);
    return names;
}

size_t IndexOf(const std::vector<Pass>& passes, std::string_view name) {
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i].name == name) return i;
    ADD_FAILURE() << "no pass '" << name << "'";
    return 0;
}

// Each run of a pass as the observer sees it, compiling `source`'s main.
std::vector<std::string> PassesRun(const std::string& source) {
    testing::Lowered lowered = testing::LowerSource(source);
    EXPECT_TRUE(lowered.ok) << lowered.messages;
    std::vector<std::string> run;
    Diagnostics diagnostics;
    optimize::RunPasses(&lowered.program, &diagnostics,
                        [&](std::string_view pass, const ir::Program&) { run.emplace_back(pass); });
    EXPECT_FALSE(diagnostics.HasError());
    return run;
}

TEST(PassOrderTest, TheTableKeepsEveryOrdering) {
    EXPECT_EQ(optimize::PassOrderProblems(optimize::Passes(), optimize::PassOrders()),
              std::vector<std::string>{});
}

// For each ordering, the later pass moved to just before the earlier one.
TEST(PassOrderTest, AReorderingAgainstAnyOrderingIsCaughtWithItsReason) {
    for (const PassOrder& order : optimize::PassOrders()) {
        std::vector<Pass> passes = optimize::Passes();
        const size_t before = IndexOf(passes, order.before);
        const size_t after = IndexOf(passes, order.after);
        const Pass moved = passes[after];
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(after));
        passes.insert(passes.begin() + static_cast<std::ptrdiff_t>(before), moved);
        const std::vector<std::string> problems =
            optimize::PassOrderProblems(passes, optimize::PassOrders());
        const std::string expected = "'" + std::string(order.before) + "' must run before '" +
                                     std::string(order.after) + "': " + std::string(order.reason);
        EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end())
            << expected;
    }
}

TEST(PassOrderTest, MalformedTablesAreNamed) {
    const auto run = [](ir::Program*, Diagnostics*) { return false; };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
        std::vector<PassOrder> orders;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a name twice", {{"a", run}, {"a", run}}, {}, {"pass 'a' is listed twice"}},
        {"a repeat from a later pass",
         {{"a", run, "b"}, {"b", run}},
         {},
         {"pass 'a' repeats from 'b', which is not a pass before it"}},
        {"a repeat from no pass",
         {{"a", run, "c"}},
         {},
         {"pass 'a' repeats from 'c', which is not a pass before it"}},
        {"an ordering of a pass not in the table",
         {{"a", run}},
         {{"a", "b", "b reads what a finds"}},
         {"no such pass in 'a' must run before 'b': b reads what a finds"}},
        {"a pass ordered before itself",
         {{"a", run}},
         {{"a", "a", "never"}},
         {"'a' must run before 'a': never"}},
        {"a repeat from itself is allowed", {{"a", run, "a"}}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optimize::PassOrderProblems(c.passes, c.orders), c.problems) << c.name;
}

TEST(PassOrderTest, StraightCodeRunsEachPassOnceInTableOrder) {
    EXPECT_EQ(PassesRun("float4 main() : COLOR { return float4(1, 0, 0, 1); }"),
              Names(optimize::Passes()));
}

// A branch that settles on a folded constant leaves a store that folding can forward.
TEST(PassOrderTest, FoldingRunsAgainAfterDeadCodeSettlesABranch) {
    const std::vector<std::string> run = PassesRun(
        "float4 main() : COLOR { float x = 1; if (x > 0) x = 2; return float4(x, 0, 0, 1); }");
    ASSERT_GE(run.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + 4),
              (std::vector<std::string>{"fold", "dead-code", "fold", "dead-code"}));
    // Whatever the rounds, the passes after the repeat run once, in order.
    std::vector<std::string> rest = Names(optimize::Passes());
    rest.erase(rest.begin(), rest.begin() + 2);
    EXPECT_EQ(
        std::vector<std::string>(run.end() - static_cast<std::ptrdiff_t>(rest.size()), run.end()),
        rest);
}

}  // namespace
}  // namespace hlsl
