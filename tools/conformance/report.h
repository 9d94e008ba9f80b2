// The runner's output: a line per file with the first difference of each
// failed case, and the totals.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "case_runner.h"

namespace conformance {

struct Tally {
    int passed = 0, failed = 0, skipped = 0;
    void Add(Outcome outcome);
    void Add(const Tally& other);
};

struct FileReport {
    std::string name;
    struct Entry {
        int line;  // of the case's [pixel shader] header
        CaseResult result;
    };
    std::vector<Entry> entries;
    Tally tally;

    void Add(int line, CaseResult result);
};

// With `list_skips`, skipped cases are listed with their reason as well.
void PrintFileReport(std::ostream& out, const FileReport& report, bool list_skips);
void PrintTotals(std::ostream& out, const Tally& total);

}  // namespace conformance
