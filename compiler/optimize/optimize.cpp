#include "diagnostics.h"
#include "optimize/pass_steps.h"
#include "optimize/passes.h"

namespace hlsl {

namespace {

// Every change folds, forwards or removes something, so a few rounds settle
// a program; the cap only guards the compile time.
constexpr int kMaxRounds = 64;

}  // namespace

void Optimize(ir::Program* program, Diagnostics* diagnostics) {
    for (int round = 0; round < kMaxRounds; ++round) {
        bool changed = opt::FoldConstants(program);
        changed |= opt::PropagateStores(program);
        changed |= opt::RemoveDeadCode(program);
        if (!changed) break;
    }
    opt::ReportConstantDivisions(*program, diagnostics);
    opt::MarkUsage(program);
}

}  // namespace hlsl
