#include "d3dx9/varying_locations.h"

#include <algorithm>
#include <cctype>

#include "shader_blob.h"

namespace stand_in {

namespace {

bool IsSemanticString(const SpirvInstruction& instruction) {
    return (instruction.op == spv::OpDecorateString &&
            instruction.operands[1] == spv::DecorationUserSemantic) ||
           (instruction.op == spv::OpMemberDecorateString &&
            instruction.operands[2] == spv::DecorationUserSemantic);
}

bool IsSemanticExtension(const SpirvInstruction& instruction) {
    if (instruction.op != spv::OpExtension) return false;
    const std::string name = instruction.StringAt(0);
    return name == "SPV_GOOGLE_hlsl_functionality1" || name == "SPV_GOOGLE_decorate_string";
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// "TEXCOORD3" → ("TEXCOORD", 3); a missing index is 0.
std::pair<std::string, uint32_t> SplitSemantic(const std::string& semantic) {
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    const std::string digits_text = semantic.substr(digits);
    uint32_t index = 0;
    if (!digits_text.empty()) {
        index = digits_text.size() > 3 ? UINT32_MAX
                                       : static_cast<uint32_t>(std::stoul(digits_text));
    }
    return {semantic.substr(0, digits), index};
}

std::optional<uint32_t> LocationFor(const std::string& semantic) {
    const auto [name, index] = SplitSemantic(Upper(semantic));
    if (name == "TEXCOORD" && index < kTexcoordLocationCount) return index;
    if (name == "COLOR" && index < kColorLocationCount) return kColorLocationBase + index;
    return std::nullopt;
}

bool IsInput(const SpirvModule& module, uint32_t id) {
    const SpirvInstruction* variable = module.Definition(id);
    return variable && variable->op == spv::OpVariable &&
           variable->operands[2] == spv::StorageClassInput;
}

}  // namespace

std::vector<Diagnostic> AssignVaryingLocations(const std::string& path, SpirvModule* module) {
    std::vector<Diagnostic> diagnostics;
    std::vector<std::pair<uint32_t, uint32_t>> locations;
    for (const SpirvInstruction& instruction : module->instructions()) {
        if (instruction.op != spv::OpDecorateString || !IsSemanticString(instruction)) continue;
        const uint32_t id = instruction.operands[0];
        if (!IsInput(*module, id) || module->Decoration(id, spv::DecorationBuiltIn)) continue;
        const std::string semantic = instruction.StringAt(2);
        if (const auto location = LocationFor(semantic)) {
            locations.emplace_back(id, *location);
        } else {
            diagnostics.push_back(ErrorAt(
                {path, 1, 1}, "input semantic '" + semantic +
                                  "' is not supported; use TEXCOORD0-7 or COLOR0-1"));
        }
    }
    for (const auto& [id, location] : locations) {
        module->SetDecoration(id, spv::DecorationLocation, location);
    }
    auto& instructions = module->instructions();
    instructions.erase(std::remove_if(instructions.begin(), instructions.end(),
                                      [](const SpirvInstruction& instruction) {
                                          return IsSemanticString(instruction) ||
                                                 IsSemanticExtension(instruction);
                                      }),
                       instructions.end());
    module->Reindex();
    return diagnostics;
}

}  // namespace stand_in
