#include "preprocess/include_path.h"

#include <vector>

namespace hlsl {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(std::string_view path) {
    if (!path.empty() && IsSeparator(path[0])) return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Folds "." and "x/.." segments; leading ".." stay.
std::string Fold(std::string_view path) {
    size_t root = 0;
    if (path.size() >= 2 && path[1] == ':') root = 2;
    while (root < path.size() && IsSeparator(path[root])) ++root;
    std::vector<std::string_view> segments;
    size_t start = root;
    for (size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        std::string_view segment = path.substr(start, i - start);
        start = i + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == ".." && !segments.empty() && segments.back() != "..") {
            segments.pop_back();
            continue;
        }
        if (segment == ".." && root > 0) continue;  // above the root is the root
        segments.push_back(segment);
    }
    std::string out(path.substr(0, root));
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '/';
        out += segments[i];
    }
    return out;
}

}  // namespace

std::string ResolveInclude(std::string_view including, std::string_view name) {
    if (IsAbsolute(name)) return Fold(name);
    size_t slash = including.find_last_of("/\\");
    if (slash == std::string_view::npos) return Fold(name);
    std::string joined(including.substr(0, slash + 1));
    joined += name;
    return Fold(joined);
}

}  // namespace hlsl
