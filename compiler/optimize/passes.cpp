/*
 * Runs the optimizer as a table of functions walked by index, where a pass that reports a change
 * can send the index back to an earlier row. A second table holds the orderings; RunPasses never
 * reads it, so a broken order shows only through PassOrderProblems. Rows are tied together by
 * name, and the passes hand results to each other through the one program they all modify.
 */
#include "optimize/passes.h"

#include <algorithm>

#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

// A few rounds of a repeat settle a program; the cap only guards the compile time.
constexpr int kMaxRounds = 64;

// Its place in `passes`, or passes.size().
size_t IndexOf(const std::vector<Pass>& passes, std::string_view name) {
    // An unknown name gives end() and so passes.size(), which callers test for; a name listed
    // twice gives its first place.
    return static_cast<size_t>(std::find_if(passes.begin(), passes.end(),
                                            [&](const Pass& pass) { return pass.name == name; }) -
                               passes.begin());
}

}  // namespace

const std::vector<Pass>& Passes() {
    // Built on the first call and kept, so references to it stay valid. A row without a third
    // field never repeats, whatever its function returns.
    static const std::vector<Pass> passes = {
        {"fold", FoldAndForward},
        // Only a settled branch or jump gives folding more to do: removing what nothing
        // reads cannot.
        {"dead-code", RemoveDeadCode, "fold"},
        {"constant-divisions", ReportConstantDivisions},
        {"unroll-limits", CheckUnrollLimits},
        {"usage", MarkUsage},
        {"sampler-dims", DecideSamplerDims},
        {"placement", PlaceResources},
        {"loop-shapes", FindLoopShapes},
    };
    return passes;
}

const std::vector<PassOrder>& PassOrders() {
    // Orderings that follow from two rows need no row of their own: fold before dead-code and
    // dead-code before usage already put fold before usage.
    static const std::vector<PassOrder> orders = {
        {"fold", "dead-code", "branches settle on the conditions folding makes constant"},
        {"dead-code", "constant-divisions",
         "a division by zero in code that is never run is no error on Windows"},
        {"fold", "constant-divisions", "a divisor is known to be zero only once it is folded"},
        {"fold", "unroll-limits", "a loop's bounds are counted from folded constants"},
        {"dead-code", "unroll-limits", "a loop that is never run is not unrolled"},
        {"dead-code", "usage", "what dead code alone reads is not used, as Windows counts it"},
        {"dead-code", "sampler-dims",
         "a lookup in code that is never run does not decide a dimension"},
        {"usage", "placement", "registers go to what is used, and arrays up to their last read"},
        {"fold", "loop-shapes", "trips are counted from folded constants"},
        {"dead-code", "loop-shapes", "a loop's size and work count only the code that is left"},
    };
    return orders;
}

std::vector<std::string> PassOrderProblems(const std::vector<Pass>& passes,
                                           const std::vector<PassOrder>& orders) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < passes.size(); ++i) {
        const std::string name(passes[i].name);
        // The first copy finds itself; each later one finds the first and is reported.
        if (IndexOf(passes, name) != i) problems.push_back("pass '" + name + "' is listed twice");
        // A missing name is caught here too: in a table of 8 it gives 8, above any i. A pass may
        // repeat from itself.
        if (!passes[i].again_from.empty() && IndexOf(passes, passes[i].again_from) > i)
            problems.push_back("pass '" + name + "' repeats from '" +
                               std::string(passes[i].again_from) +
                               "', which is not a pass before it");
    }
    for (const PassOrder& order : orders) {
        const std::string rule = "'" + std::string(order.before) + "' must run before '" +
                                 std::string(order.after) + "': " + std::string(order.reason);
        const size_t before = IndexOf(passes, order.before), after = IndexOf(passes, order.after);
        // Tested first, because a missing `after` gives the largest index and would pass as a kept
        // order.
        if (before == passes.size() || after == passes.size())
            problems.push_back("no such pass in " + rule);
        else if (before >= after)
            problems.push_back(rule);
    }
    return problems;
}

void RunPasses(ir::Program* program, Diagnostics* diagnostics, const PassObserver& after_each) {
    const std::vector<Pass>& passes = Passes();
    // Counts the first round, so there are at most 63 jumps back, shared by all repeating passes.
    int rounds = 1;
    size_t i = 0;
    while (i < passes.size()) {
        const Pass& pass = passes[i];
        const bool again = pass.run(program, diagnostics);
        // Comes before the jump, so the observer sees every round. An empty std::function throws
        // when called, hence the test.
        if (after_each) after_each(pass.name, *program);
        if (again && !pass.again_from.empty() && rounds < kMaxRounds) {
            ++rounds;
            // After dead-code at 1 this returns to fold at 0.
            i = IndexOf(passes, pass.again_from);
        } else {
            ++i;
        }
    }
}

}  // namespace hlsl::optimize
