#include "win32/key_sources/tap_sender.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_request.h"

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

// Every host socket in the directory gets `request` from `fd`.
void SendToEveryHost(int fd, const std::string& directory, const std::string& request,
                     TapDelivery* delivery) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) {
        delivery->problems.push_back(directory + ": " + std::strerror(errno));
        return;
    }
    while (dirent* entry = readdir(listing)) {
        if (!IsTapSocketName(entry->d_name)) continue;
        const std::string path = directory + "/" + entry->d_name;
        switch (SendOne(fd, path, request)) {
            case Outcome::kReached: ++delivery->hosts_reached; break;
            case Outcome::kStale:
                if (unlink(path.c_str()) == 0) ++delivery->stale_removed;
                break;
            case Outcome::kGone: break;
            case Outcome::kFailed:
                delivery->problems.push_back(path + ": " + std::strerror(errno));
                break;
        }
    }
    closedir(listing);
}

// One answer, when the datagram is one from this user's host.
bool ReceiveAnswer(int fd, ControlAnswer* answer) {
    char bytes[kMaxRequestSize + 1];
    Datagram datagram;
    if (!ReceiveDatagram(fd, bytes, sizeof bytes, &datagram) || datagram.truncated ||
        !datagram.has_credentials || datagram.uid != geteuid())
        return false;
    answer->host_pid = datagram.pid;
    return ParseControlReply(bytes, datagram.size, &answer->done, &answer->line);
}

}  // namespace

TapDelivery SendTap(const std::string& directory, const std::string& request) {
    TapDelivery delivery;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        delivery.problems.push_back(std::string("cannot make a socket: ") + std::strerror(errno));
        return delivery;
    }
    SendToEveryHost(fd, directory, request, &delivery);
    close(fd);
    return delivery;
}

ControlDelivery SendControl(const std::string& directory, const std::string& request,
                            double seconds) {
    ControlDelivery delivery;
    // Not a host's name: other senders pass it by.
    const std::string own_path = directory + "/key-" + std::to_string(getpid()) + ".answers";
    sockaddr_un address;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    unlink(own_path.c_str());
    if (fd < 0 || !MakeSocketAddress(own_path, &address) ||
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        delivery.problems.push_back("cannot listen for answers on " + own_path + ": " +
                                    std::strerror(errno));
        if (fd >= 0) close(fd);
        return delivery;
    }
    SendToEveryHost(fd, directory, request, &delivery);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (int(delivery.answers.size()) < delivery.hosts_reached) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, int(left.count())) <= 0) continue;
        ControlAnswer answer;
        if (ReceiveAnswer(fd, &answer)) delivery.answers.push_back(answer);
    }
    close(fd);
    unlink(own_path.c_str());
    return delivery;
}

}  // namespace stand_in::win32::key_sources
