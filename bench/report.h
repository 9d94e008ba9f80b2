// The bench's output: one `NAME: VALUE UNIT` line per figure on the report
// stream (the host's own printing goes to a log instead), and the targets
// checked, summarised at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class Report {
public:
    explicit Report(FILE* stream) : stream_(stream) {}
    void Figure(const std::string& name, double value, const char* unit, int decimals = 1);
    // The median of a figure's runs, with the smallest and largest of them.
    void Spread(const std::string& name, const std::vector<double>& runs, const char* unit,
                int decimals = 1);
    void Text(const std::string& line);
    void Target(const std::string& name, bool met, const std::string& measured);
    // The targets met and missed; true when all were met.
    bool Summarise();

private:
    struct Check {
        std::string name;
        bool met;
        std::string measured;
    };
    FILE* stream_;
    std::vector<Check> checks_;
};

std::string Format(double value, int decimals);
double Median(std::vector<double> values);

}  // namespace bench
