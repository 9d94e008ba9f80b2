// How each loop is written for the driver, decided over the whole program: whether it is
// counted (checked against the budget once, as it starts) and whether it hides its count
// from the driver, which then keeps it a loop instead of unrolling it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ir/ir.h"

namespace hlsl::emit {

struct LoopShape {
    uint32_t trips = 0;  // 0: not counted
    bool hides_count = false;
};

class LoopShapes {
public:
    LoopShapes(const ir::Program& program, const std::vector<const ir::ConstantValue*>& constants);
    LoopShape Of(const ir::LoopNode& loop) const;

private:
    struct Survey;
    std::unordered_map<const ir::LoopNode*, LoopShape> shapes_;
};

}  // namespace hlsl::emit
