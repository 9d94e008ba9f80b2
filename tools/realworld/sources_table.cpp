#include "sources_table.h"

#include <algorithm>
#include <sstream>

namespace realworld {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A macros column: `-` for none, else -DNAME[=VALUE] words apart by spaces.
bool ReadMacros(const std::string& text,
                std::vector<stand_in::compile_service::CompileMacro>* defines) {
    if (text == "-") return true;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        stand_in::compile_service::CompileMacro macro;
        if (word.rfind("-D", 0) != 0 ||
            !stand_in::compile_service::ParseDefine(word.substr(2), &macro))
            return false;
        defines->push_back(std::move(macro));
    }
    return true;
}

}  // namespace

bool ReadSourcesTable(const std::string& text, std::vector<CorpusEntry>* entries,
                      std::string* problem) {
    entries->clear();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) {
        *problem = "the table is empty";
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> header = SplitTabs(line);
    const auto column = [&](const char* name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const size_t file_column = column("file");
    const size_t entry_column = column("entry");
    const size_t macros_column = column("macros");  // optional
    if (file_column == header.size() || entry_column == header.size()) {
        *problem = "row 1: the header names no 'file' or no 'entry' column";
        return false;
    }
    for (int row = 2; std::getline(lines, line); ++row) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() <= std::max(file_column, entry_column)) {
            *problem = "row " + std::to_string(row) + ": " + std::to_string(fields.size()) +
                       " columns, fewer than the header's";
            return false;
        }
        const std::string& file = fields[file_column];
        const std::string entry = fields[entry_column].substr(0, fields[entry_column].find(' '));
        if (file.empty() || entry.empty()) {
            *problem = "row " + std::to_string(row) + ": no file or no entry";
            return false;
        }
        if (entry == "-") continue;
        std::vector<stand_in::compile_service::CompileMacro> defines = ProgramMacros(file);
        if (macros_column < fields.size() && !ReadMacros(fields[macros_column], &defines)) {
            *problem = "row " + std::to_string(row) + ": macros are -DNAME or -DNAME=VALUE, not '" +
                       fields[macros_column] + "'";
            return false;
        }
        entries->push_back({file, entry, std::move(defines)});
    }
    return true;
}

std::vector<stand_in::compile_service::CompileMacro> ProgramMacros(const std::string& file) {
    // From the corpus's README.md: the two files whose programs define macros
    // they need, with the values it gives.
    static const struct {
        const char* file_name;
        std::vector<stand_in::compile_service::CompileMacro> defines;
    } kProgramMacros[] = {
        {"EwaScaler.hlsl", {{"LOBES", "2"}, {"AR", "1"}}},
        {"final_pass.hlsl", {{"LUT3D_ENABLED", "1"}, {"DITHER_ENABLED", "1"}}},
    };
    const std::string name = FileName(file);
    for (const auto& program : kProgramMacros)
        if (name == program.file_name) return program.defines;
    return {};
}

}  // namespace realworld
