#include "test_file_parser.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command_parser.h"
#include "condition.h"
#include "resource_sections.h"
#include "text_util.h"

namespace conformance {

namespace {

struct Section {
    std::string header;  // inside the brackets
    int line = 0;
    std::vector<std::string_view> body;  // comment lines kept empty, for line numbers
    std::vector<int> body_lines;
};

bool IsComment(std::string_view line) { return StartsWith(Trim(line), "%"); }

// "[pixel shader fail(sm<4) todo]": whether fail holds at shader model 3.0.
bool MustFail(std::string_view qualifiers) {
    bool must_fail = false;
    std::string_view rest = Trim(qualifiers);
    while (!rest.empty()) {
        const size_t word_end = rest.find_first_of(" \t(");
        const std::string_view word = rest.substr(0, word_end);
        rest =
            word_end == std::string_view::npos ? std::string_view() : Trim(rest.substr(word_end));
        std::optional<std::string_view> condition;
        if (StartsWith(rest, "(")) {
            const size_t close = rest.find(')');
            condition = rest.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            rest =
                close == std::string_view::npos ? std::string_view() : Trim(rest.substr(close + 1));
        }
        // todo and notimpl are that suite's notes on its own implementation.
        if (word == "fail" && (!condition || ConditionHolds(*condition))) must_fail = true;
    }
    return must_fail;
}

// Why a [require] section excludes us, or empty when it does not.
std::string RequirementProblem(const Section& section) {
    for (std::string_view line : section.body) {
        line = Trim(line);
        if (line.empty() || IsComment(line)) continue;
        if (StartsWith(line, "shader model")) {
            const std::string_view range = Trim(line.substr(12));
            if (!ConditionHolds("sm" + std::string(range)))
                return "requires shader model " + std::string(range);
        } else if (StartsWith(line, "options:")) {
            return "needs " + std::string(line);
        } else {
            return "requires `" + std::string(line) + "`";
        }
    }
    return {};
}

class FileReader {
public:
    TestFile Finish() { return std::move(file_); }

    void Take(const Section& section) {
        const std::string& header = section.header;
        if (header == "require") {
            requirement_problem_ = RequirementProblem(section);
        } else if (StartsWith(header, "pixel shader")) {
            OpenCase(section);
        } else if (header == "test") {
            TakeTest(section);
        } else if (StartsWith(header, "srv ")) {
            TakeTexture(section);
        } else if (StartsWith(header, "sampler ")) {
            TakeSampler(section);
        } else if (header == "vertex shader") {
            // Every later draw goes through it, not through the host's quad.
            file_blocker_ = "needs [vertex shader]";
        } else {
            next_case_blocker_ = "needs [" + header + "]";
        }
    }

private:
    static int Slot(const std::string& header) {
        return std::atoi(header.c_str() + header.find(' ') + 1);
    }

    void OpenCase(const Section& section) {
        ShaderCase opened;
        opened.line = section.line;
        opened.must_fail = MustFail(std::string_view(section.header).substr(12));
        for (std::string_view line : section.body) {
            opened.source += IsComment(line) ? std::string_view() : line;
            opened.source += '\n';
        }
        for (const std::string* reason :
             {&requirement_problem_, &file_blocker_, &next_case_blocker_}) {
            if (opened.skip_reason.empty()) opened.skip_reason = *reason;
        }
        next_case_blocker_.clear();
        file_.cases.push_back(std::move(opened));
        BindResources(&file_.cases.back());
    }

    // A [test] runs against the last shader, under the requirements in force
    // where it stands.
    void TakeTest(const Section& section) {
        if (file_.cases.empty() || !requirement_problem_.empty()) return;
        ShaderCase& current = file_.cases.back();
        for (size_t i = 0; i < section.body.size(); ++i) {
            const std::string_view line = Trim(section.body[i]);
            if (line.empty() || IsComment(line)) continue;
            CommandLine parsed = ParseCommandLine(line, section.body_lines[i]);
            if (parsed.kind == LineKind::kCommand)
                current.commands.push_back(std::move(parsed.command));
            else if (parsed.kind == LineKind::kUnsupported && current.skip_reason.empty())
                current.skip_reason =
                    "line " + std::to_string(section.body_lines[i]) + ": " + parsed.problem;
        }
        BindResources(&current);
    }

    void TakeTexture(const Section& section) {
        const int slot = Slot(section.header);
        TextureData texture;
        const std::string problem = ReadTextureSection(Meaningful(section), &texture);
        if (problem.empty()) {
            texture_problems_.erase(slot);
            textures_[slot] = std::move(texture);
        } else {
            texture_problems_[slot] = "[srv " + std::to_string(slot) + "]: " + problem;
        }
    }

    void TakeSampler(const Section& section) {
        const int slot = Slot(section.header);
        SamplerSettings sampler;
        const std::string problem = ReadSamplerSection(Meaningful(section), &sampler);
        if (problem.empty())
            samplers_[slot] = sampler;
        else
            next_case_blocker_ = "[sampler " + std::to_string(slot) + "]: " + problem;
    }

    static std::vector<std::string_view> Meaningful(const Section& section) {
        std::vector<std::string_view> lines;
        for (std::string_view line : section.body) {
            line = Trim(line);
            if (!line.empty() && !IsComment(line)) lines.push_back(line);
        }
        return lines;
    }

    // Resources as they stand when the case's commands are read.
    void BindResources(ShaderCase* bound) const {
        bound->textures = textures_;
        bound->samplers = samplers_;
        if (bound->skip_reason.empty() && !texture_problems_.empty())
            bound->skip_reason = texture_problems_.begin()->second;
    }

    TestFile file_;
    std::string requirement_problem_;
    std::string file_blocker_;
    std::string next_case_blocker_;
    std::map<int, TextureData> textures_;
    std::map<int, std::string> texture_problems_;
    std::map<int, SamplerSettings> samplers_;
};

}  // namespace

TestFile ParseTestFile(std::string_view text) {
    FileReader reader;
    std::optional<Section> open;
    int line_number = 0;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Headers start in the first column: an indented "[unroll]" or
        // "[numthreads(1)]" belongs to the shader text.
        const std::string_view trimmed = Trim(line);
        if (StartsWith(line, "[") && trimmed.back() == ']') {
            if (open) reader.Take(*open);
            open = Section{
                std::string(Trim(trimmed.substr(1, trimmed.size() - 2))), line_number, {}, {}};
        } else if (open) {
            open->body.push_back(line);
            open->body_lines.push_back(line_number);
        }
    }
    if (open) reader.Take(*open);
    return reader.Finish();
}

}  // namespace conformance
