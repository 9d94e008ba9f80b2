// Compiling in the fxhost-compiler worker process next to the host's own
// executable: a shader that crashes the compiler or never finishes compiling costs
// one failed compile, not the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_protocol.h"
#include "d3dx9/hlsl_compiler.h"

namespace stand_in {

// CompileHlslFile's result, computed by the worker (started on first use and
// kept running). A worker that crashes or takes longer than 5 s is killed and
// the compile fails with a message saying so; the next call starts a new one.
// Without a worker executable it compiles in this process.
CompileOutput CompileHlslFileInWorker(const std::string& path, const std::string& entry,
                                      const std::string& profile, uint32_t flags,
                                      const std::vector<CompileMacro>& defines = {});

// The same compile for a request made again in the background: never in
// this process, no fault injected; nullopt when no worker can run it.
std::optional<CompileOutput> CompileAheadInWorker(const CompileRequest& request);

// Starts the worker ahead of the first compile: its front end takes tens of
// milliseconds to set up, time better spent while the device is being made.
void StartCompilerWorker();

}  // namespace stand_in
