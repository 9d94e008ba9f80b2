#include "shader_edits.h"

namespace bench {

// The author's edit: constants of both passes changed, so that each reload
// compiles new code all the way down to the driver. Serials differ from run
// to run too: the driver keeps compiled shaders on disk. Each value differs
// from the last one's in single precision, as the GLSL carries it: FAR moves
// by 1e-5 a serial (digits appended to 30.0 would fall below its precision),
// the grain's factor gets the serial's digits appended.
std::string Edited(std::string source, int serial) {
    const std::string far = "FAR = 30.0";
    const size_t far_at = source.find(far);
    if (far_at != std::string::npos)
        source.replace(far_at, far.size(),
                       "FAR = " + std::to_string(30.0 + (serial + 1) % 100000 * 1e-5));
    const std::string grain = "* 0.02;";
    const size_t grain_at = source.find(grain);
    if (grain_at != std::string::npos)
        source.insert(grain_at + grain.size() - 1, std::to_string(serial + 1));
    return source;
}

}  // namespace bench
