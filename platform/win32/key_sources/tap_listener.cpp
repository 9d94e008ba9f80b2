#include "win32/key_sources/tap_listener.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_request.h"

namespace stand_in::win32::key_sources {

namespace {

// A frame takes at most this many; the rest wait for the next one.
constexpr int kMaxRequestsPerDrain = 256;

void RemoveStaleSockets(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return;
    while (dirent* entry = readdir(listing)) {
        if (IsTapSocketName(entry->d_name)) RemoveIfStale(directory + "/" + entry->d_name);
    }
    closedir(listing);
}

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<TapListener> TapListener::Open(const std::string& directory, uid_t peer_uid,
                                               std::string* problem) {
    RemoveStaleSockets(directory);
    const std::string path = TapSocketPath(directory, getpid());
    sockaddr_un address;
    if (!MakeSocketAddress(path, &address)) {
        *problem = path + " is too long for a socket";
        return nullptr;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = Failure("cannot make a socket for", path);
        return nullptr;
    }
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *problem = Failure("cannot listen on", path);
        close(fd);
        return nullptr;
    }
    // The directory already keeps others out; the mode says the same.
    if (chmod(path.c_str(), 0600) != 0) {
        *problem = Failure("cannot restrict", path);
        unlink(path.c_str());
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TapListener>(new TapListener(fd, path, peer_uid));
}

TapListener::TapListener(int fd, std::string path, uid_t peer_uid)
    : fd_(fd), path_(std::move(path)), peer_uid_(peer_uid), owner_(getpid()) {}

TapListener::~TapListener() {
    if (getpid() == owner_) unlink(path_.c_str());
    close(fd_);
}

void TapListener::Drain(const TapSink& tap, const ControlSink& control, const ReportSink& report) {
    for (int taken = 0; taken < kMaxRequestsPerDrain; ++taken) {
        char bytes[kMaxRequestSize + 1];
        Datagram datagram;
        if (!ReceiveDatagram(fd_, bytes, sizeof bytes, &datagram)) return;
        if (!datagram.has_credentials || datagram.uid != peer_uid_) {
            report(
                "fxhost-key: dropped a request from uid " +
                (datagram.has_credentials ? std::to_string(datagram.uid) : std::string("unknown")) +
                ", not this user's\n");
            continue;
        }
        const int virtual_key = datagram.truncated ? 0 : ParseTapRequest(bytes, datagram.size);
        std::string text;
        if (virtual_key != 0) {
            tap(virtual_key);
        } else if (!datagram.truncated && ParseControlRequest(bytes, datagram.size, &text)) {
            control(text, datagram.sender_path);
        } else {
            report("fxhost-key: dropped a malformed request of " + std::to_string(datagram.size) +
                   " bytes\n");
        }
    }
}

void TapListener::Reply(const std::string& reply_to, const std::string& answer) const {
    sockaddr_un address;
    if (reply_to.empty() || !MakeSocketAddress(reply_to, &address)) return;
    sendto(fd_, answer.data(), answer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
           sizeof address);
}

}  // namespace stand_in::win32::key_sources
