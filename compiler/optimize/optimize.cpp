#include "diagnostics.h"
#include "optimize/pass_steps.h"
#include "optimize/passes.h"

namespace hlsl {

namespace {

// Only a settled branch or jump can give folding more to do: removing what
// nothing reads cannot. A few rounds settle a program; the cap only guards
// the compile time.
constexpr int kMaxRounds = 64;

}  // namespace

void Optimize(ir::Program* program, Diagnostics* diagnostics) {
    for (int round = 0; round < kMaxRounds; ++round) {
        optimize::FoldAndForward(program);
        if (!optimize::RemoveDeadCode(program)) break;
    }
    optimize::ReportConstantDivisions(*program, diagnostics);
    optimize::CheckUnrollLimits(*program, diagnostics);
    optimize::MarkUsage(program);
    optimize::DecideSamplerDims(program, diagnostics);
}

}  // namespace hlsl
