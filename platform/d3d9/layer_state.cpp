/*
 * Keeps one process-wide state, built on the first Layer() call.
 */
#include "d3d9/layer_state.h"

namespace stand_in::d3d9 {

LayerState& Layer() {
    static LayerState state;
    return state;
}

}  // namespace stand_in::d3d9
