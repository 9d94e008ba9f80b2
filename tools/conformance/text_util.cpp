#include "text_util.h"

#include <sstream>

namespace conformance {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(separators, at);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        at = end;
    }
    return pieces;
}

std::string FirstErrorLine(const std::string& text) {
    std::istringstream lines(text);
    std::string line, first;
    while (std::getline(lines, line)) {
        const std::string trimmed(Trim(line));
        if (trimmed.find("error") != std::string::npos) return trimmed;
        if (first.empty()) first = trimmed;
    }
    return first;
}

}  // namespace conformance
