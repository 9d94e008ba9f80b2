#include "win32/key_sources/tap_sender.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win32/key_sources/tap_directory.h"

namespace stand_in::win32::key_sources {

namespace {

enum class Outcome { kReached, kStale, kGone, kFailed };

Outcome SendOne(int fd, const std::string& path, const std::string& request) {
    sockaddr_un address;
    if (!MakeSocketAddress(path, &address)) {
        errno = ENAMETOOLONG;
        return Outcome::kFailed;
    }
    if (sendto(fd, request.data(), request.size(), MSG_DONTWAIT,
               reinterpret_cast<sockaddr*>(&address), sizeof address) >= 0)
        return Outcome::kReached;
    switch (errno) {
        case EAGAIN: return Outcome::kReached;
        case ECONNREFUSED: return Outcome::kStale;
        case ENOENT: return Outcome::kGone;  // its host ended meanwhile
        default: return Outcome::kFailed;
    }
}

}  // namespace

TapDelivery SendTap(const std::string& directory, const std::string& request) {
    TapDelivery delivery;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    DIR* listing = fd >= 0 ? opendir(directory.c_str()) : nullptr;
    if (!listing) {
        delivery.problems.push_back(directory + ": " + std::strerror(errno));
        if (fd >= 0) close(fd);
        return delivery;
    }
    while (dirent* entry = readdir(listing)) {
        if (!IsTapSocketName(entry->d_name)) continue;
        const std::string path = directory + "/" + entry->d_name;
        switch (SendOne(fd, path, request)) {
            case Outcome::kReached: ++delivery.hosts_reached; break;
            case Outcome::kStale:
                if (unlink(path.c_str()) == 0) ++delivery.stale_removed;
                break;
            case Outcome::kGone: break;
            case Outcome::kFailed:
                delivery.problems.push_back(path + ": " + std::strerror(errno));
                break;
        }
    }
    closedir(listing);
    close(fd);
    return delivery;
}

}  // namespace stand_in::win32::key_sources
