// Where the running hosts of one user keep their key sockets: a directory
// only that user can enter, so that no other user can reach a host at all.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <string>

namespace stand_in::win32::key_sources {

struct TapDirectory {
    // Empty when there is no usable directory; `problem` then says why.
    std::string path;
    std::string problem;
};

// $XDG_RUNTIME_DIR/fxhost, or /tmp/fxhost-UID when XDG_RUNTIME_DIR is unset;
// made with mode 0700 when `create`. It must be a real directory, owned by
// this user and closed to everyone else.
TapDirectory FindTapDirectory(bool create);

// The socket of the host with this process id.
std::string TapSocketPath(const std::string& directory, long pid);

// True for a socket name in the directory that looks like a host's.
bool IsTapSocketName(const std::string& name);

// False when the path does not fit a socket address.
bool MakeSocketAddress(const std::string& socket_path, sockaddr_un* address);

// One datagram taken without waiting, with what the kernel says of its sender.
struct Datagram {
    size_t size = 0;         // the whole datagram's, even past the buffer
    bool truncated = false;  // longer than the buffer
    bool has_credentials = false;
    uid_t uid = 0;
    pid_t pid = 0;
    std::string sender_path;  // empty for an unnamed socket
};
// False when nothing is waiting. The socket needs SO_PASSCRED for credentials.
bool ReceiveDatagram(int fd, char* bytes, size_t capacity, Datagram* datagram);

// Removes a socket nobody listens on any more (its host died); true if it
// was one.
bool RemoveIfStale(const std::string& socket_path);

}  // namespace stand_in::win32::key_sources
