/*
 * Resolves a path one component at a time, from the root or the current directory. A component
 * that exists as written costs one lookup; only the others need a scan of their directory. The
 * first component without a match ends the search with nothing.
 */
#include "compile_service/path_case.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace stand_in::compile_service {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool Exists(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // missing.
    return lstat(path.c_str(), &status) == 0;
}

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The entry of `directory` whose name equals `name` but for case.
std::optional<std::string> EntryIgnoringCase(const std::string& directory,
                                             const std::string& name) {
    const std::unique_ptr<DIR, DirectoryCloser> listing(
        opendir(directory.empty() ? "." : directory.c_str()));
    if (!listing) return std::nullopt;
    std::optional<std::string> match;
    while (const dirent* entry = readdir(listing.get())) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // readdir promises no order, so the least name is kept to make the result repeatable:
        // Scaling.inc wins over scaling.inc, since 'S' sorts before 's'.
        if (!match || *match > entry->d_name) match = entry->d_name;
    }
    return match;
}

}  // namespace

std::optional<std::string> FindIgnoringCase(const std::string& path) {
    // For a relative path this stays empty, which Join and EntryIgnoringCase take as the current
    // directory.
    std::string found = !path.empty() && path.front() == '/' ? "/" : "";
    size_t start = found.size();
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        // Doubled and trailing slashes give empty names and vanish: "a//b/" comes out as "a/b".
        if (name.empty()) continue;
        const std::string exact = Join(found, name);
        if (name == "." || name == ".." || Exists(exact)) {
            found = exact;
            continue;
        }
        const std::optional<std::string> entry = EntryIgnoringCase(found, name);
        if (!entry) return std::nullopt;
        found = Join(found, *entry);
    }
    return found;
}

}  // namespace stand_in::compile_service
