#include "preprocess/reporter.h"

#include "preprocess/bounds.h"

namespace hlsl {

void Reporter::Error(SourceLocation where, std::string text) {
    if (stopped_) return;
    diagnostics_->Error(where, std::move(text));
    if (++errors_ >= preprocess::kMaxErrors) Fatal(where, "too many errors; preprocessing stopped");
}

void Reporter::Warning(SourceLocation where, std::string text) {
    // Past the cap, warnings are dropped: they never stop the run.
    if (!stopped_ && ++warnings_ <= preprocess::kMaxWarnings)
        diagnostics_->Warning(where, std::move(text));
}

void Reporter::Fatal(SourceLocation where, std::string text) {
    if (stopped_) return;
    diagnostics_->Error(where, std::move(text));
    ++errors_;
    stopped_ = true;
}

}  // namespace hlsl
