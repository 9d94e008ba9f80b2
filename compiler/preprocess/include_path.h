// Where `#include "name"` and `#include <name>` look: beside the file that
// includes, unless the name is absolute.
#pragma once

#include <string>
#include <string_view>

namespace hlsl {

// `including` is the including file's path as opened. Both / and \ separate;
// "./" and "dir/../" are folded so one file gets one path.
std::string ResolveInclude(std::string_view including, std::string_view name);

}  // namespace hlsl
