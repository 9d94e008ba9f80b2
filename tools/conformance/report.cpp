#include "report.h"

namespace conformance {

namespace {

std::string Counts(const Tally& tally) {
    return std::to_string(tally.passed) + " passed, " + std::to_string(tally.failed) + " failed, " +
           std::to_string(tally.skipped) + " skipped";
}

void PrintEntry(std::ostream& out, const char* label, const FileReport::Entry& entry) {
    out << "    " << label << " shader at line " << entry.line;
    if (!entry.result.detail.empty()) out << ": " << entry.result.detail;
    out << '\n';
}

}  // namespace

void Tally::Add(Outcome outcome) {
    if (outcome == Outcome::kPassed)
        ++passed;
    else if (outcome == Outcome::kFailed)
        ++failed;
    else
        ++skipped;
}

void Tally::Add(const Tally& other) {
    passed += other.passed;
    failed += other.failed;
    skipped += other.skipped;
}

void FileReport::Add(int line, CaseResult result) {
    tally.Add(result.outcome);
    entries.push_back({line, std::move(result)});
}

void PrintFileReport(std::ostream& out, const FileReport& report, bool list_skips) {
    out << report.name << ": " << Counts(report.tally) << '\n';
    for (const FileReport::Entry& entry : report.entries) {
        if (entry.result.outcome == Outcome::kFailed)
            PrintEntry(out, "FAIL", entry);
        else if (entry.result.outcome == Outcome::kSkipped && list_skips)
            PrintEntry(out, "skip", entry);
    }
}

void PrintTotals(std::ostream& out, const Tally& total) {
    out << "conformance: " << Counts(total) << '\n';
}

}  // namespace conformance
