#include "condition.h"

#include <cstdlib>
#include <string>

#include "text_util.h"

namespace conformance {

namespace {

// One comparison such as "sm>=4"; anything that is not about `sm` is false.
bool AtomHolds(std::string_view atom) {
    atom = Trim(atom);
    if (!StartsWith(atom, "sm")) return false;
    std::string_view rest = Trim(atom.substr(2));
    struct Operator {
        std::string_view text;
        bool (*holds)(double, double);
    };
    // Two-character operators first, so "<=" is not read as "<".
    static const Operator kOperators[] = {
        {"<=", [](double a, double b) { return a <= b; }},
        {">=", [](double a, double b) { return a >= b; }},
        {"==", [](double a, double b) { return a == b; }},
        {"!=", [](double a, double b) { return a != b; }},
        {"<", [](double a, double b) { return a < b; }},
        {">", [](double a, double b) { return a > b; }},
    };
    for (const Operator& op : kOperators) {
        if (!StartsWith(rest, op.text)) continue;
        const std::string number(Trim(rest.substr(op.text.size())));
        char* end = nullptr;
        const double model = std::strtod(number.c_str(), &end);
        if (number.empty() || *end != '\0') return false;
        return op.holds(kShaderModel, model);
    }
    return false;
}

bool AllHold(std::string_view conjunction) {
    for (std::string_view atom : SplitAny(conjunction, "&"))
        if (!AtomHolds(atom)) return false;
    return true;
}

}  // namespace

bool ConditionHolds(std::string_view condition) {
    for (std::string_view alternative : SplitAny(condition, "|"))
        if (AllHold(alternative)) return true;
    return false;
}

}  // namespace conformance
