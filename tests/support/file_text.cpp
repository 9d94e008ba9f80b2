/*
 * Reads a whole file in binary mode, so its bytes come back unchanged.
 */
#include "file_text.h"

#include <fstream>
#include <sstream>

namespace fixture {

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace fixture
