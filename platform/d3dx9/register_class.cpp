/*
 * Finds a declared name by its exact position, then scans ahead for `: register(` and returns the
 * first letter of the register, lowered.
 */
#include "d3dx9/register_class.h"

#include <cctype>

namespace stand_in {

char DeclaredRegisterClass(const std::vector<SourceToken>& tokens, int line, int column) {
    size_t i = 0;
    while (i < tokens.size() && !(tokens[i].line == line && tokens[i].column == column)) ++i;
    // If the position was not found, i is already past the end and the loop does not run.
    for (++i; i + 3 < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t == ";" || t == "=" || t == "," || t == "{") return '\0';
        if (t == ":" && tokens[i + 1].text == "register" && tokens[i + 2].text == "(") {
            const std::string& name = tokens[i + 3].text;
            return static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        }
    }
    return '\0';
}

}  // namespace stand_in
