// A whole file as text, for what tests and the bench read back.
#pragma once

#include <string>

namespace fixture {

// Empty when the file cannot be read.
std::string FileText(const std::string& path);

}  // namespace fixture
