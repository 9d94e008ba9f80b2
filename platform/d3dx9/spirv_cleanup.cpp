#include "d3dx9/spirv_cleanup.h"

#include <spirv-tools/optimizer.hpp>

namespace stand_in {

// NOTE: glslang's own optimizer runs the full legalization and performance
// sets, which unroll and inline everything: ten times the time of the whole
// rest of a reload, and twice the code for SPIRV-Cross and the driver.
// GLSL takes samplers as function parameters, so none of that is needed;
// only dead code has to go.
bool RemoveDeadCode(std::vector<uint32_t>* spirv, std::string* error)
{
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
    optimizer.SetMessageConsumer([error](spv_message_level_t level, const char*,
                                         const spv_position_t&, const char* message) {
        if (level <= SPV_MSG_ERROR && error->empty())
            *error = message;
    });
    optimizer.RegisterPass(spvtools::CreateEliminateDeadFunctionsPass())
        .RegisterPass(spvtools::CreateLocalSingleBlockLoadStoreElimPass())
        .RegisterPass(spvtools::CreateLocalSingleStoreElimPass())
        .RegisterPass(spvtools::CreateDeadBranchElimPass())
        .RegisterPass(spvtools::CreateAggressiveDCEPass())
        .RegisterPass(spvtools::CreateEliminateDeadFunctionsPass());
    std::vector<uint32_t> optimized;
    spvtools::OptimizerOptions options;
    options.set_run_validator(false);
    if (!optimizer.Run(spirv->data(), spirv->size(), &optimized, options))
        return false;
    spirv->swap(optimized);
    return true;
}

}  // namespace stand_in
