// A bound on the loop work of one shader invocation. llvmpipe has no GPU
// watchdog: a pixel that never leaves its loop would stall the frame for good.
#pragma once

namespace glslang {
class TIntermediate;
}

namespace stand_in {

// Loop iterations one invocation may run, all loops and called functions
// together. Sphere tracers and noise in real scenes stay far below it (a few
// thousand); a runaway loop at this count still finishes a frame in about a
// second on llvmpipe.
constexpr int kLoopIterationBudget = 65536;

// Makes every loop also stop once the invocation has spent the budget: the
// test of each loop is ANDed with a check of a per-invocation counter the
// entry point zeroes. A for loop whose trip count is known from constants is
// charged that count once before it starts instead, so that it stays as cheap
// (and as unrollable) as written. False when the entry point is not found (the
// tree is left as it was).
bool AddLoopIterationBudget(glslang::TIntermediate* ast);

}  // namespace stand_in
