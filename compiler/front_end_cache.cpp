/*
 * Keeps one preprocessor run and one analysed tree, both guarded by the same mutex. Preprocess
 * reuses the run if replaying its recorded includes gives the same answers, and then returns the
 * very same output pointer. That pointer is the key by which TakeAnalysed recognises the tree, so
 * a fresh run never matches an older tree. A compile takes the tree out and hands it back through
 * KeepAnalysed.
 */
#include "front_end_cache.h"

#include <algorithm>
#include <utility>

namespace hlsl {

namespace {

// Order counts as well as content: the same macros in another order compare as different and lead
// to a new run.
bool SameMacros(const std::vector<PredefinedMacro>& a, const std::vector<PredefinedMacro>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PredefinedMacro& x, const PredefinedMacro& y) {
                          return x.name == y.name && x.value == y.value;
                      });
}

}  // namespace

std::shared_ptr<const PreprocessOutput> FrontEndCache::Preprocess(const std::string& main_path,
                                                                  std::string main_text,
                                                                  const FileReader& read,
                                                                  Diagnostics* diagnostics) {
    return Preprocess(main_path, std::move(main_text), IncludeBeside(read), {}, diagnostics);
}

std::shared_ptr<const PreprocessOutput> FrontEndCache::Preprocess(
    const std::string& main_path, std::string main_text, const IncludeHandler& include,
    const std::vector<PredefinedMacro>& predefined, Diagnostics* diagnostics) {
    std::shared_ptr<const Run> last;
    {
        // The lock covers just the pointer copy, so the include handler runs without it. The copy
        // keeps the run alive if another thread replaces last_ meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        last = last_;
    }
    if (last && StillHolds(*last, main_path, main_text, include, predefined)) {
        for (const Diagnostic& warning : last->diagnostics) {
            diagnostics->Warning(warning.where, warning.text);
        }
        return last->output;
    }

    auto run = std::make_shared<Run>();
    run->main_path = main_path;
    // Copied, because the text is moved into the preprocessor below.
    run->main_text = main_text;
    run->predefined = predefined;
    // Failed includes are recorded too, so that a file which appears later makes the kept run
    // stale.
    const IncludeHandler recording = [&](const IncludeRequest& request, SourceText* file,
                                         std::string* problem) {
        Read answer;
        answer.including = request.including;
        answer.name = request.name;
        answer.system = request.system;
        answer.ok = include && include(request, file, problem);
        if (answer.ok) {
            answer.file = *file;
        } else {
            answer.problem = *problem;
        }
        run->reads.push_back(std::move(answer));
        return run->reads.back().ok;
    };
    // Messages are gathered apart from the caller's, so errors already in `diagnostics` do not
    // decide whether this run is kept.
    Diagnostics own;
    run->output = std::make_shared<const PreprocessOutput>(
        hlsl::Preprocess(main_path, std::move(main_text), recording, predefined, &own));
    for (const Diagnostic& d : own.list()) {
        if (d.severity == Diagnostic::Severity::kError) {
            diagnostics->Error(d.where, d.text);
        } else {
            diagnostics->Warning(d.where, d.text);
        }
    }
    // A run with errors still returns its output, but the previously kept run stays in place.
    if (!own.HasError()) {
        run->diagnostics = own.list();
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = run;
    }
    return run->output;
}

std::unique_ptr<AnalysedSource> FrontEndCache::TakeAnalysed(
    const std::shared_ptr<const PreprocessOutput>& tokens) {
    std::unique_ptr<AnalysedSource> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compares the pointers, not the text. The kept tree holds a share of its tokens, so their
        // address cannot be reused by another run. On a mismatch the tree stays kept.
        if (!analysed_ || analysed_->tokens != tokens) return nullptr;
        taken = std::move(analysed_);
    }
    return taken;
}

void FrontEndCache::KeepAnalysed(std::unique_ptr<AnalysedSource> analysed) {
    std::lock_guard<std::mutex> lock(mutex_);
    analysed_.swap(analysed);  // the one replaced is freed after the lock
}

bool FrontEndCache::StillHolds(const Run& run, const std::string& main_path,
                               const std::string& main_text, const IncludeHandler& include,
                               const std::vector<PredefinedMacro>& predefined) {
    if (run.main_path != main_path || run.main_text != main_text ||
        !SameMacros(run.predefined, predefined)) {
        return false;
    }
    // Asks the handler again in the original order and stops at the first answer that differs.
    for (const Read& made : run.reads) {
        SourceText file;
        std::string problem;
        const bool ok =
            include && include({made.including, made.name, made.system}, &file, &problem);
        if (ok != made.ok) return false;
        if (ok ? file.path != made.file.path || file.text != made.file.text
               : problem != made.problem) {
            return false;
        }
    }
    return true;
}

}  // namespace hlsl
