// The calls an effect state block or pass may hold in place of an
// assignment (SetPixelShader(ps), OMSetRenderTargets(rtv, dsv)): only the
// state-setting functions of effects, each with its count of arguments.
// They set device state the host never applies, so they are read and dropped.
#include <array>

#include "syntax/parser_core.h"

namespace hlsl::syntax {

namespace {

struct StateCall {
    std::string_view name;
    size_t min_arguments;
    size_t max_arguments;
};

constexpr std::array<StateCall, 10> kStateCalls = {{
    {"SetBlendState", 3, 3},
    {"SetDepthStencilState", 2, 2},
    {"SetRasterizerState", 1, 1},
    {"SetVertexShader", 1, 1},
    {"SetDomainShader", 1, 1},
    {"SetHullShader", 1, 1},
    {"SetGeometryShader", 1, 1},
    {"SetPixelShader", 1, 1},
    {"SetComputeShader", 1, 1},
    {"OMSetRenderTargets", 2, 9},
}};

const StateCall* FindStateCall(std::string_view name) {
    for (const StateCall& call : kStateCalls)
        if (EqualsIgnoringCase(call.name, name)) return &call;
    return nullptr;
}

}  // namespace

bool IsStateCallName(std::string_view name) { return FindStateCall(name) != nullptr; }

void Parser::ParseStateCall() {
    const Token& name = Peek();
    const StateCall* call = FindStateCall(name.text);
    if (!call) Fail(name.where, "'" + std::string(name.text) + "' is not a state a block can set");
    Advance();
    Expect("(");
    const size_t count = ParseArguments().size();
    if (count < call->min_arguments || count > call->max_arguments) {
        const std::string expected = call->min_arguments == call->max_arguments
                                         ? std::to_string(call->min_arguments)
                                         : std::to_string(call->min_arguments) + " to " +
                                               std::to_string(call->max_arguments);
        Fail(name.where, "'" + std::string(name.text) + "' takes " + expected + " arguments, " +
                             std::to_string(count) + " given");
    }
    Expect(";");
}

}  // namespace hlsl::syntax
