// Windows finds a file whatever the case of its name; shaders written there
// include "Scaling.inc" for a file saved as scaling.inc.
#pragma once

#include <optional>
#include <string>

namespace stand_in::compile_service {

// The existing path that `path` names when each component is compared without
// regard to ASCII case; components that exist as written are kept. Of several
// matches in one directory the least in byte order is taken. Nothing when no
// such file exists.
std::optional<std::string> FindIgnoringCase(const std::string& path);

}  // namespace stand_in::compile_service
