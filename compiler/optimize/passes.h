// Stage 5: the passes over the intermediate form, one table in order, and the
// orderings between them that must hold, with their reasons, as a second table
// (a test checks the first against the second). After them, "used" means what
// it means on Windows, resources have their registers and each loop its shape.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl::optimize {

struct Pass {
    std::string_view name;
    // True when the pass changed the program in a way that gives `again_from` more to do.
    bool (*run)(ir::Program* program, Diagnostics* diagnostics);
    // When `run` says so, the passes from this one up to this pass run again, to a fixed point.
    std::string_view again_from = {};
};

// `before` must run before `after`, because of `reason`.
struct PassOrder {
    std::string_view before;
    std::string_view after;
    std::string_view reason;
};

// Every pass, in the order they run.
const std::vector<Pass>& Passes();
// The orderings the table must keep.
const std::vector<PassOrder>& PassOrders();

// One line per ordering that `passes` breaks, or that names a pass it lacks; a repeat
// that starts after its own pass; a name used twice. Empty when all hold.
std::vector<std::string> PassOrderProblems(const std::vector<Pass>& passes,
                                           const std::vector<PassOrder>& orders);

// Called after each run of a pass, with its name (--ir-after).
using PassObserver = std::function<void(std::string_view pass, const ir::Program& program)>;

// The table's passes in order. Errors are reported as they are found; every pass still
// runs, so one compile reports them all.
void RunPasses(ir::Program* program, Diagnostics* diagnostics,
               const PassObserver& after_each = nullptr);

}  // namespace hlsl::optimize
