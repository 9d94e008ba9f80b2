#include "report.h"

namespace bench {

std::string Format(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Report::Figure(const std::string& name, double value, const char* unit, int decimals)
{
    std::fprintf(stream_, "%s: %s %s\n", name.c_str(), Format(value, decimals).c_str(), unit);
    std::fflush(stream_);
}

void Report::Text(const std::string& line)
{
    std::fprintf(stream_, "%s\n", line.c_str());
    std::fflush(stream_);
}

void Report::Target(const std::string& name, bool met, const std::string& measured)
{
    checks_.push_back({name, met, measured});
}

bool Report::Summarise()
{
    int met = 0;
    Text("");
    Text("summary:");
    for (const Check& check : checks_) {
        met += check.met;
        std::fprintf(stream_, "  [%s] %s (%s)\n", check.met ? "met " : "MISS", check.name.c_str(),
                     check.measured.c_str());
    }
    std::fprintf(stream_, "targets met: %d of %zu\n", met, checks_.size());
    std::fflush(stream_);
    return met == static_cast<int>(checks_.size());
}

}  // namespace bench
