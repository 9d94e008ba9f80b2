#include "report.h"

#include <algorithm>

namespace bench {

std::string Format(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Report::Figure(const std::string& name, double value, const char* unit, int decimals) {
    std::fprintf(stream_, "%s: %s %s\n", name.c_str(), Format(value, decimals).c_str(), unit);
    std::fflush(stream_);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Report::Spread(const std::string& name, const std::vector<double>& runs, const char* unit,
                    int decimals) {
    const auto [smallest, largest] = std::minmax_element(runs.begin(), runs.end());
    const std::string spread = runs.empty() ? "no runs"
                                            : Format(*smallest, decimals) + " to " +
                                                  Format(*largest, decimals) + " over " +
                                                  std::to_string(runs.size()) + " runs";
    std::fprintf(stream_, "%s: %s %s (%s)\n", name.c_str(), Format(Median(runs), decimals).c_str(),
                 unit, spread.c_str());
    std::fflush(stream_);
}

void Report::Text(const std::string& line) {
    std::fprintf(stream_, "%s\n", line.c_str());
    std::fflush(stream_);
}

void Report::Target(const std::string& name, bool met, const std::string& measured) {
    checks_.push_back({name, met, measured});
}

bool Report::Summarise() {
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
