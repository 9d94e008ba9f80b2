/*
 * Matches declared samplers to the module's variables by name and writes each one's register as
 * its Binding, in two passes. The first handles explicit registers, the second hands out free
 * ones, so the first must have finished before any free register can be chosen. Both share the set
 * of taken registers. An error skips only the sampler concerned, and the rest are still processed.
 */
#include "d3dx9/sampler_registers.h"

#include <bitset>
#include <map>

namespace stand_in {

namespace {

// Sampler variables of the module by name; the optimizer drops unread ones.
std::map<std::string, uint32_t> SamplerVariables(const SpirvModule& module) {
    std::map<std::string, uint32_t> out;
    for (const SpirvInstruction& instruction : module.instructions()) {
        if (instruction.op != spv::OpName) continue;
        // OpName can label any id, so the lookup keeps only variables in UniformConstant storage;
        // operands[2] comes after the result type and result id.
        const SpirvInstruction* variable = module.Definition(instruction.operands[0]);
        if (variable && variable->op == spv::OpVariable &&
            variable->operands[2] == spv::StorageClassUniformConstant) {
            out[instruction.StringAt(1)] = instruction.operands[0];
        }
    }
    return out;
}

}  // namespace

std::vector<Diagnostic> AssignSamplerRegisters(const std::vector<SamplerDeclaration>& samplers,
                                               SpirvModule* module) {
    std::vector<Diagnostic> diagnostics;
    const std::map<std::string, uint32_t> variables = SamplerVariables(*module);
    std::bitset<kSamplerRegisters> taken;
    std::map<uint32_t, const SamplerDeclaration*> explicit_users;
    for (const SamplerDeclaration& sampler : samplers) {
        if (!sampler.explicit_register) continue;
        const uint32_t r = *sampler.explicit_register;
        if (r >= kSamplerRegisters) {
            diagnostics.push_back(ErrorAt(sampler.where, "register s" + std::to_string(r) +
                                                             " for '" + sampler.name +
                                                             "' is past s15"));
            continue;
        }
        // Set before the lookup, so a register claimed by a sampler that is absent from the module
        // still stays reserved.
        taken.set(r);
        const auto variable = variables.find(sampler.name);
        if (variable == variables.end()) continue;
        // The first user in declaration order keeps the register; a clash is reported only when
        // both samplers are in the module.
        if (const auto other = explicit_users.find(r); other != explicit_users.end()) {
            diagnostics.push_back(ErrorAt(sampler.where, "register s" + std::to_string(r) +
                                                             " used by both '" +
                                                             other->second->name + "' and '" +
                                                             sampler.name + "'"));
            continue;
        }
        explicit_users[r] = &sampler;
        module->SetDecoration(variable->second, spv::DecorationBinding, r);
    }
    for (const SamplerDeclaration& sampler : samplers) {
        const auto variable = variables.find(sampler.name);
        if (sampler.explicit_register || variable == variables.end()) continue;
        // With s0 and s2 taken, the next samplers get s1, s3 and s4.
        uint32_t r = 0;
        while (r < kSamplerRegisters && taken[r]) ++r;
        if (r == kSamplerRegisters) {
            diagnostics.push_back(ErrorAt(sampler.where, "no sampler register left for '" +
                                                             sampler.name + "'"));
            continue;
        }
        taken.set(r);
        module->SetDecoration(variable->second, spv::DecorationBinding, r);
    }
    return diagnostics;
}

}  // namespace stand_in
