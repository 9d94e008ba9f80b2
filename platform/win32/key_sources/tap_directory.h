// Where the running hosts of one user keep their key sockets: a directory
// only that user can enter, so that no other user can reach a host at all.
#pragma once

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

// Removes a socket nobody listens on any more (its host died); true if it
// was one.
bool RemoveIfStale(const std::string& socket_path);

}  // namespace stand_in::win32::key_sources
