// After a save, the host's own compile requests again, before F5 makes them:
// the worker answers with what it compiled ahead, and what follows from the
// answer (the driver's compile of its GLSL) can be made ready before F5 too.
#pragma once

#include <cstdint>
#include <vector>

#include "d3dx9/compile_protocol.h"

namespace stand_in {

// Gets each blob fetched ahead, on the prefetch thread.
using AheadBlobSink = void (*)(void* context, const std::vector<uint32_t>& blob);

// Registers the sink in place of any other; with nullptr, removes the one
// `context` registered. Returns once no call to a removed sink is running.
void SetAheadBlobSink(AheadBlobSink sink, void* context);

// A request the host made and got code for: made again in the background
// once its file is next written, while a sink is registered.
void RememberForPrefetch(const CompileRequest& request);

}  // namespace stand_in
