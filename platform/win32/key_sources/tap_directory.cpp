#include "win32/key_sources/tap_directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace stand_in::win32::key_sources {

namespace {

constexpr const char kSuffix[] = ".sock";

std::string BaseDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is no runtime directory; the fallback is safer.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/fxhost";
    return "/tmp/fxhost-" + std::to_string(geteuid());
}

std::string PrivacyProblem(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(facts.st_mode)) return path + " is not a directory";
    if (facts.st_uid != geteuid()) return path + " belongs to another user";
    if ((facts.st_mode & 077) != 0) return path + " is open to other users";
    return "";
}

}  // namespace

TapDirectory FindTapDirectory(bool create) {
    TapDirectory found;
    const std::string path = BaseDirectory();
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        found.problem = path + ": " + std::strerror(errno);
        return found;
    }
    found.problem = PrivacyProblem(path);
    if (found.problem.empty()) found.path = path;
    return found;
}

std::string TapSocketPath(const std::string& directory, long pid) {
    return directory + "/" + std::to_string(pid) + kSuffix;
}

bool IsTapSocketName(const std::string& name) {
    const size_t suffix = sizeof kSuffix - 1;
    return name.size() > suffix && name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

bool MakeSocketAddress(const std::string& socket_path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, socket_path.c_str(), socket_path.size() + 1);
    return true;
}

bool RemoveIfStale(const std::string& socket_path) {
    sockaddr_un address;
    if (!MakeSocketAddress(socket_path, &address)) return false;
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // Connecting sends nothing; it is refused only when no socket is bound.
    const bool stale = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
    close(probe);
    return stale && unlink(socket_path.c_str()) == 0;
}

}  // namespace stand_in::win32::key_sources
