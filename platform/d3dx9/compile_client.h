// The host's compiles, made in the fxhost-compiler worker process next to the
// host's own executable: a shader that crashes the compiler or never finishes
// compiling costs one failed compile, not the host. A compile made ahead
// (compiles_ahead.h) answers when the files still read as it found them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"

namespace stand_in::d3dx9 {

// CompileHlslFile's result, from a compile made ahead or from the worker
// (started on first use and kept running). A worker that crashes or takes
// longer than 5 s is killed and the compile fails with a message saying so;
// the next call starts a new one. Without a worker executable it compiles in
// this process.
compile_service::CompileOutput CompileForHost(
    const std::string& path, const std::string& entry, const std::string& profile, uint32_t flags,
    const std::vector<compile_service::CompileMacro>& defines);

// Starts the worker now, so that its start-up overlaps the host's; false
// with `problem` naming the executable and why it cannot run.
bool StartCompileWorker(std::string* problem);

}  // namespace stand_in::d3dx9
