// The few SPIR-V passes the rest of the pipeline needs: dead code out, so
// that only what the entry point really reads counts as used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

// False (with the optimizer's words in *error) when the module is broken.
bool RemoveDeadCode(std::vector<uint32_t>* spirv, std::string* error);

}  // namespace stand_in
