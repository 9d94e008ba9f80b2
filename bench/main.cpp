// fxbench: the host's performance figures (`make bench`; `fxbench reload
// memory` for some of them), or one of the child modes it runs itself in.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "clock.h"
#include "figures.h"
#include "fxhost_version.h"
#include "raw_gl_frames.h"
#include "report.h"

namespace {

// The report keeps the real standard output; what the host prints
// ("Load Shader.", compiler messages) goes to a log beside the bench.
FILE* ReportStream() {
    FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    const int log = open("fxbench-host-output.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        std::fflush(stdout);
        dup2(log, STDOUT_FILENO);
        close(log);
    }
    return report ? report : stdout;
}

struct NamedFigure {
    const char* name;
    void (*measure)(bench::Report& report);
};

const NamedFigure kFigures[] = {
    {"overhead", bench::FrameOverhead}, {"reload", bench::ReloadLatency},
    {"startup", bench::StartUp},        {"allocations", bench::AllocationFreeFrames},
    {"memory", bench::MemoryGrowth},    {"scaling", bench::Scaling},
    {"compile", bench::CompileCpu},     {"fxrender", bench::OfflineRender},
};

constexpr const char* kUsage =
    "usage: fxbench [overhead|reload|startup|allocations|memory|scaling|compile|fxrender]...\n"
    "       fxbench fps SHADER SECONDS | startup-child | compile-child |\n"
    "               raw-window GLSL-DIR\n"
    "Measures the figures named, all of them when none is; -h, --help prints\n"
    "this text, --version the version.\n";

bool Chosen(const char* figure, int argc, char* argv[]) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == figure) return true;
    }
    return false;
}

// The first argument that names no figure, or nullptr.
const char* UnknownFigure(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        bool known = false;
        for (const NamedFigure& figure : kFigures)
            known = known || std::string(argv[i]) == figure.name;
        if (!known) return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("fxbench %s\n", FXHOST_VERSION);
            return 0;
        }
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup-child") {
        bench::Report report(stdout);
        return bench::RunStartUpChild(report);
    }
    if (mode == "compile-child" && argc == 3) return bench::RunCompileCpuChild(std::atoi(argv[2]));
    bench::Report report(ReportStream());
    if (mode == "raw-window" && argc == 3) return bench::RunRawWindowChild(argv[2]);
    if (mode == "fps" && argc == 4) return bench::RunFpsChild(argv[2], std::atof(argv[3]), report);
    if (const char* unknown = UnknownFigure(argc, argv)) {
        std::fprintf(stderr, "fxbench: unknown %s '%s'\n%s",
                     unknown[0] == '-' ? "option" : "figure", unknown, kUsage);
        return 2;
    }
    const double start = bench::Now();
    for (const NamedFigure& figure : kFigures) {
        if (Chosen(figure.name, argc, argv)) figure.measure(report);
    }
    report.Figure("bench wall time", bench::Now() - start, "s");
    // A missed target is a finding, shown in the summary, not a failed run.
    report.Summarise();
    return 0;
}
