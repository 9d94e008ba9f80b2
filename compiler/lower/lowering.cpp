#include "lower/lowering.h"

#include "lower/lowering_context.h"

namespace hlsl {

namespace lower {

void Lowerer::LowerShader(const AnalyzedShader& shader) {
    sampler_dims_ = &shader.sampler_dims;
    DeclareGlobals(shader.globals);
    LowerEntry(shader.entry);
    // Constants first (those some node uses: folding leaves others behind), then the
    // statics' initializers, then the entry.
    ir::Block& body = program_->body;
    body = b_.TakeUsedConstants();
    body.reserve(body.size() + prologue_.size() + main_.size());
    for (ir::Node& node : prologue_) body.push_back(std::move(node));
    for (ir::Node& node : main_) body.push_back(std::move(node));
}

}  // namespace lower

ir::Program Lower(const AnalyzedShader& shader, TypeTable* types, Diagnostics* diagnostics) {
    ir::Program program;
    if (!shader.entry) return program;
    lower::Lowerer lowerer(&program, types, diagnostics);
    lowerer.LowerShader(shader);
    return program;
}

}  // namespace hlsl
