#include "win32/key_sources/tap_directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

bool ReceiveDatagram(int fd, char* bytes, size_t capacity, Datagram* datagram) {
    alignas(cmsghdr) char credentials[CMSG_SPACE(sizeof(ucred))];
    sockaddr_un sender{};
    iovec buffer{bytes, capacity};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = credentials;
    message.msg_controllen = sizeof credentials;
    const ssize_t size = recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (size < 0) return false;
    *datagram = Datagram{};
    datagram->size = size_t(size);
    datagram->truncated = (message.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_CREDENTIALS) continue;
        const auto* from = reinterpret_cast<const ucred*>(CMSG_DATA(part));
        datagram->has_credentials = true;
        datagram->uid = from->uid;
        datagram->pid = from->pid;
    }
    const size_t offset = offsetof(sockaddr_un, sun_path);
    // An abstract address starts with a zero byte: no path to answer to.
    if (message.msg_namelen > offset && sender.sun_path[0] != '\0')
        datagram->sender_path.assign(sender.sun_path,
                                     strnlen(sender.sun_path, message.msg_namelen - offset));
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
