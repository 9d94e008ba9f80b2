#include "front_end_cache.h"

#include <utility>

namespace hlsl {

std::shared_ptr<const PreprocessOutput> FrontEndCache::Preprocess(const std::string& main_path,
                                                                  std::string main_text,
                                                                  const FileReader& read,
                                                                  Diagnostics* diagnostics) {
    std::shared_ptr<const Run> last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = last_;
    }
    if (last && StillHolds(*last, main_path, main_text, read)) {
        for (const Diagnostic& warning : last->diagnostics) {
            diagnostics->Warning(warning.where, warning.text);
        }
        return last->output;
    }

    auto run = std::make_shared<Run>();
    run->main_path = main_path;
    run->main_text = main_text;
    const FileReader recording = [&](const std::string& path, std::string* text,
                                     std::string* problem) {
        Read answer{path, read && read(path, text, problem), {}, {}};
        if (answer.ok) {
            answer.text = *text;
        } else {
            answer.problem = *problem;
        }
        run->reads.push_back(std::move(answer));
        return run->reads.back().ok;
    };
    Diagnostics own;
    run->output = std::make_shared<const PreprocessOutput>(
        hlsl::Preprocess(main_path, std::move(main_text), recording, &own));
    for (const Diagnostic& d : own.list()) {
        if (d.severity == Diagnostic::Severity::kError) {
            diagnostics->Error(d.where, d.text);
        } else {
            diagnostics->Warning(d.where, d.text);
        }
    }
    if (!own.HasError()) {
        run->diagnostics = own.list();
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = run;
    }
    return run->output;
}

bool FrontEndCache::StillHolds(const Run& run, const std::string& main_path,
                               const std::string& main_text, const FileReader& read) {
    if (run.main_path != main_path || run.main_text != main_text) return false;
    for (const Read& made : run.reads) {
        std::string text;
        std::string problem;
        const bool ok = read && read(made.path, &text, &problem);
        if (ok != made.ok || (ok ? text != made.text : problem != made.problem)) return false;
    }
    return true;
}

}  // namespace hlsl
