// The preprocessor's view of Diagnostics: counts its errors, and remembers
// when the run must stop (a bound was hit, or errors piled up).
#pragma once

#include <string>

#include "diagnostics.h"

namespace hlsl {

class Reporter {
public:
    explicit Reporter(Diagnostics* diagnostics) : diagnostics_(diagnostics) {}

    void Error(SourceLocation where, std::string text);
    void Warning(SourceLocation where, std::string text);
    // An error after which nothing more is processed.
    void Fatal(SourceLocation where, std::string text);

    bool stopped() const { return stopped_; }
    size_t errors() const { return errors_; }

private:
    Diagnostics* diagnostics_;
    size_t errors_ = 0;
    size_t warnings_ = 0;
    bool stopped_ = false;
};

}  // namespace hlsl
