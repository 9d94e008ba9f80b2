#include "lower/lowering.h"

#include <iterator>

#include "lower/lowering_context.h"

namespace hlsl {

namespace lower {

void Lowerer::LowerShader(const AnalyzedShader& shader) {
    sampler_dims_ = &shader.sampler_dims;
    DeclareGlobals(shader.globals);
    LowerEntry(shader.entry);
    // Constants first (those some node uses: folding leaves others behind), then the
    // statics' initializers, then the entry.
    // Put in front of the entry's nodes, in the room reserved for them: no
    // second list of every node.
    ir::Block front = b_.TakeUsedConstants();
    front.insert(front.end(), std::make_move_iterator(prologue_.begin()),
                 std::make_move_iterator(prologue_.end()));
    main_.insert(main_.begin(), std::make_move_iterator(front.begin()),
                 std::make_move_iterator(front.end()));
    program_->body = std::move(main_);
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
