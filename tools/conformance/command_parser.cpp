#include "command_parser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "condition.h"
#include "text_util.h"

namespace conformance {

namespace {

// Strips a leading "word(inside)" when the text starts with `word`, giving
// the inside; nullopt when it does not start so.
std::optional<std::string_view> TakeCall(std::string_view* text, std::string_view word) {
    if (!StartsWith(*text, word)) return std::nullopt;
    std::string_view rest = Trim(text->substr(word.size()));
    if (!StartsWith(rest, "(")) return std::nullopt;
    const size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    *text = Trim(rest.substr(close + 1));
    return rest.substr(1, close - 1);
}

// The parenthesised list at the front of text, split on commas; advances past it.
std::optional<std::vector<std::string_view>> TakeList(std::string_view* text) {
    if (!StartsWith(*text, "(")) return std::nullopt;
    const size_t close = text->find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> items = SplitAny(text->substr(1, close - 1), ", \t");
    *text = Trim(text->substr(close + 1));
    return items;
}

std::optional<float> ReadFloat(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (copy.empty() || *end != '\0') return std::nullopt;
    return value;
}

// Decimal, or hexadecimal after "0x"; a leading zero is not octal here.
std::optional<long long> ReadInteger(std::string_view text) {
    const std::string copy(text);
    const bool negative = StartsWith(text, "-");
    const std::string_view digits = text.substr(negative || StartsWith(text, "+") ? 1 : 0);
    const int base = StartsWith(digits, "0x") || StartsWith(digits, "0X") ? 16 : 10;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, base);
    if (copy.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
    return value;
}

std::optional<int> ReadCount(std::string_view text) {
    const std::optional<long long> value = ReadInteger(text);
    if (!value || *value < 0 || *value > 1 << 30) return std::nullopt;
    return static_cast<int>(*value);
}

enum class ScalarKind { kFloat, kInt, kUint };

// "float", "float4", "float4x4", "int2", "uint", ...: the scalar kind; the
// count of values is whatever the line gives.
std::optional<ScalarKind> ReadUniformType(std::string_view type) {
    struct Base {
        std::string_view name;
        ScalarKind kind;
    };
    // 64-bit types fail the shape check: "int64_t2" leaves "64_t2".
    static const Base kBases[] = {
        {"float", ScalarKind::kFloat}, {"uint", ScalarKind::kUint}, {"int", ScalarKind::kInt}};
    for (const Base& base : kBases) {
        if (!StartsWith(type, base.name)) continue;
        const std::string_view shape = type.substr(base.name.size());
        if (shape.find_first_not_of("1234x") != std::string_view::npos) return std::nullopt;
        return base.kind;
    }
    return std::nullopt;
}

std::optional<float> ReadScalar(std::string_view text, ScalarKind kind) {
    if (kind == ScalarKind::kFloat) return ReadFloat(text);
    const std::optional<long long> value = ReadInteger(text);
    if (!value) return std::nullopt;
    // The registers take the file's bytes, as the suite's runner uploads its
    // buffer: an integer lands as its bit pattern, not as its value.
    const uint32_t bits = static_cast<uint32_t>(*value);
    float raw;
    std::memcpy(&raw, &bits, sizeof raw);
    return raw;
}

CommandLine Unsupported(std::string problem) {
    CommandLine parsed;
    parsed.kind = LineKind::kUnsupported;
    parsed.problem = std::move(problem);
    return parsed;
}

CommandLine Parsed(decltype(Command::action) action) {
    CommandLine parsed;
    parsed.kind = LineKind::kCommand;
    parsed.command.action = std::move(action);
    return parsed;
}

CommandLine ParseUniform(std::string_view rest) {
    const std::vector<std::string_view> words = SplitAny(rest, " \t");
    if (words.size() < 3) return Unsupported("uniform needs an offset, a type and values");
    const std::optional<int> offset = ReadCount(words[0]);
    if (!offset) return Unsupported("uniform offset is not a number");
    const std::optional<ScalarKind> kind = ReadUniformType(words[1]);
    if (!kind) return Unsupported("uniform type " + std::string(words[1]) + " has no ps_3_0 form");
    UniformWrite write;
    write.first_float = static_cast<uint32_t>(*offset);
    for (size_t i = 2; i < words.size(); ++i) {
        const std::optional<float> value = ReadScalar(words[i], *kind);
        if (!value) return Unsupported("cannot read uniform value " + std::string(words[i]));
        write.values.push_back(*value);
    }
    return Parsed(write);
}

CommandLine ParseClear(std::string_view rest) {
    const std::vector<std::string_view> words = SplitAny(rest, " \t");
    if (words.size() != 6 || words[0] != "rtv") return Unsupported("clear needs `rtv N r g b a`");
    if (words[1] != "0") return Unsupported("only render target 0 exists");
    ClearTarget clear;
    for (int i = 0; i < 4; ++i) {
        const std::optional<float> value = ReadFloat(words[2 + i]);
        if (!value) return Unsupported("cannot read clear value " + std::string(words[2 + i]));
        clear.rgba[i] = *value;
    }
    return Parsed(clear);
}

CommandLine ParseProbe(std::string_view rest) {
    Probe probe;
    if (StartsWith(rest, "all")) {
        probe.area = {0, 0, kTargetWidth, kTargetHeight};
        rest = Trim(rest.substr(3));
    } else {
        const auto corner = TakeList(&rest);
        std::vector<int> numbers;
        for (std::string_view item : corner.value_or(std::vector<std::string_view>{})) {
            const std::optional<long long> number = ReadInteger(item);
            if (!number) return Unsupported("cannot read probe position");
            numbers.push_back(static_cast<int>(*number));
        }
        if (numbers.size() == 2)
            probe.area = {numbers[0], numbers[1], numbers[0] + 1, numbers[1] + 1};
        else if (numbers.size() == 4)
            // NOTE: the files give the far corner, not a size: the stripes of
            // one file read (0, 0, 159, 480), (161, 0, 479, 480), (481, 0, 640, 480).
            probe.area = {numbers[0], numbers[1], numbers[2], numbers[3]};
        else
            return Unsupported("probe needs (x, y), (left, top, right, bottom) or all");
    }
    static const std::string_view kFormats[] = {"rgba", "rgb", "rg", "r"};
    bool known_format = false;
    for (std::string_view format : kFormats) {
        if (!StartsWith(rest, format)) continue;
        probe.components = static_cast<int>(format.size());
        rest = Trim(rest.substr(format.size()));
        known_format = true;
        break;
    }
    if (!known_format) return Unsupported("probe format must be r, rg, rgb or rgba");
    const auto values = TakeList(&rest);
    if (!values || static_cast<int>(values->size()) != probe.components)
        return Unsupported("probe needs one expected value per component");
    for (int i = 0; i < probe.components; ++i) {
        const std::optional<float> value = ReadFloat((*values)[i]);
        if (!value) return Unsupported("cannot read expected value " + std::string((*values)[i]));
        probe.expected[i] = *value;
    }
    if (!rest.empty()) {
        const std::optional<int> ulps = ReadCount(rest);
        if (!ulps) return Unsupported("cannot read ulps " + std::string(rest));
        probe.ulps = static_cast<uint32_t>(*ulps);
    }
    return Parsed(probe);
}

CommandLine ParseBareCommand(std::string_view text) {
    const size_t space = text.find_first_of(" \t(");
    const std::string_view verb = text.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : Trim(text.substr(space));
    if (verb == "uniform") return ParseUniform(rest);
    if (verb == "clear") return ParseClear(rest);
    if (verb == "probe") return ParseProbe(rest);
    if (verb == "draw" && rest == "quad") return Parsed(DrawQuad{});
    return Unsupported("unsupported command `" + std::string(text) + "`");
}

}  // namespace

CommandLine ParseCommandLine(std::string_view line, int line_number) {
    std::string_view text = Trim(line);
    // Prefixes come in any order; todo(...) and bare todo are notes about
    // that suite's own implementation and change nothing here.
    for (;;) {
        if (const auto condition = TakeCall(&text, "if")) {
            if (!ConditionHolds(*condition)) {
                CommandLine omitted;
                omitted.kind = LineKind::kOmitted;
                return omitted;
            }
        } else if (TakeCall(&text, "todo")) {
        } else if (StartsWith(text, "todo ")) {
            text = Trim(text.substr(4));
        } else {
            break;
        }
    }
    CommandLine parsed = ParseBareCommand(text);
    parsed.command.line = line_number;
    parsed.command.text = std::string(Trim(line));
    return parsed;
}

}  // namespace conformance
