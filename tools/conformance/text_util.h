// Small string helpers shared by the format readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace conformance {

std::string_view Trim(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
// Splits on any run of the given separator characters; no empty pieces.
std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators);
// The first line of a message text that mentions an error, else its first
// non-empty line; trimmed.
std::string FirstErrorLine(const std::string& text);

}  // namespace conformance
