/*
 * Counts reads of each value across nested blocks, and redirects one node's reads to their final
 * replacements.
 */
#include "optimize/ir_walk.h"

namespace hlsl::opt {

std::vector<uint32_t> CountReads(const ir::Program& program) {
    std::vector<uint32_t> reads(program.values.size(), 0);
    ForEachNode(program.body, [&](const ir::Node& node) {
        ForEachRead(node, [&](ir::ValueId value) {
            // An instruction with the same value as two operands adds two; ids past the table are
            // skipped.
            if (value < reads.size()) ++reads[value];
        });
    });
    return reads;
}

bool Replacements::Apply(ir::Node* node) const {
    bool changed = false;
    ForEachRead(*node, [&](ir::ValueId& value) {
        const ir::ValueId resolved = Resolve(value);
        // A value without a replacement resolves to itself, so it reports no change.
        if (resolved != value) {
            value = resolved;
            changed = true;
        }
    });
    return changed;
}

}  // namespace hlsl::opt
