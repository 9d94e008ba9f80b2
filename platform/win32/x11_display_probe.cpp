#include "win32/x11_display_probe.h"

#include <X11/X.h>
#include <X11/Xauth.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace stand_in::win32 {

namespace {

constexpr int kTcpPortBase = 6000;
constexpr int kAnswerTimeoutMs = 2000;
constexpr const char* kCookieName = "MIT-MAGIC-COOKIE-1";

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A connected socket and the authorization entry it is looked up by.
struct Connection {
    Socket socket;
    unsigned short auth_family = FamilyLocal;
    std::string auth_address;
    std::string where;
};

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

bool ConnectUnix(const std::string& path, bool abstract, Socket* out) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                    path.size() + (abstract ? 0 : 1));
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 ||
        connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return false;
    *out = std::move(socket);
    return true;
}

// The server's own socket, first in the abstract namespace as Xlib tries it.
bool ConnectLocal(int display, Connection* out, std::string* problem) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    if (!ConnectUnix(path, true, &out->socket) && !ConnectUnix(path, false, &out->socket)) {
        *problem = "nothing listens at " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    out->auth_family = FamilyLocal;
    out->auth_address = HostName();
    out->where = path;
    return true;
}

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    return address->sa_family == AF_INET6 &&
           IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

// A server over TCP; a loopback one is authorized as a local one, as Xlib does.
bool ConnectTcp(const std::string& host, int display, Connection* out, std::string* problem) {
    const std::string port = std::to_string(kTcpPortBase + display);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0) {
        *problem = "cannot find the host " + host + " (" + gai_strerror(failed) + ")";
        return false;
    }
    int error = 0;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        Socket socket(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, 0));
        if (socket.fd() < 0 || connect(socket.fd(), entry->ai_addr, entry->ai_addrlen) != 0) {
            error = errno;
            continue;
        }
        out->socket = std::move(socket);
        if (IsLoopback(entry->ai_addr)) {
            out->auth_family = FamilyLocal;
            out->auth_address = HostName();
        } else if (entry->ai_family == AF_INET) {
            const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            out->auth_family = FamilyInternet;
            out->auth_address.assign(reinterpret_cast<const char*>(&inet->sin_addr), 4);
        } else {
            const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            out->auth_family = FamilyInternet6;
            out->auth_address.assign(reinterpret_cast<const char*>(&inet6->sin6_addr), 16);
        }
        out->where = host + " port " + port;
        freeaddrinfo(found);
        return true;
    }
    freeaddrinfo(found);
    *problem = "nothing listens at " + host + " port " + port + " (" + std::strerror(error) + ")";
    return false;
}

// The cookie Xlib would send for this connection; empty when there is none.
std::string Cookie(const Connection& connection, int display) {
    const std::string number = std::to_string(display);
    char* types[] = {const_cast<char*>(kCookieName)};
    int type_lengths[] = {static_cast<int>(std::strlen(kCookieName))};
    Xauth* entry = XauGetBestAuthByAddr(
        connection.auth_family, static_cast<unsigned short>(connection.auth_address.size()),
        connection.auth_address.data(), static_cast<unsigned short>(number.size()), number.data(),
        1, types, type_lengths);
    if (!entry) return "";
    std::string cookie(entry->data, entry->data_length);
    XauDisposeAuth(entry);
    return cookie;
}

void AppendPadded(std::vector<uint8_t>* bytes, const std::string& text) {
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->resize((bytes->size() + 3) & ~size_t{3}, 0);
}

void PutLittle16(uint8_t* at, size_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

enum class Read { kOk, kClosed, kTimedOut };

Read ReadFully(int fd, uint8_t* into, size_t size) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, kAnswerTimeoutMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) return Read::kTimedOut;
        const ssize_t got = polled < 0 ? -1 : recv(fd, into, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Read::kClosed;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return Read::kOk;
}

std::string Trimmed(std::string text) {
    while (!text.empty() &&
           (text.back() == '\0' || std::isspace(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    return text;
}

// The connection setup, little-endian, protocol 11.0; the server's answer.
DisplayProbe SetUp(const Connection& connection, int display) {
    const std::string cookie = Cookie(connection, display);
    const std::string auth_name = cookie.empty() ? "" : kCookieName;
    std::vector<uint8_t> request(12, 0);
    request[0] = 'l';
    PutLittle16(&request[2], 11);
    PutLittle16(&request[6], auth_name.size());
    PutLittle16(&request[8], cookie.size());
    AppendPadded(&request, auth_name);
    AppendPadded(&request, cookie);
    const int fd = connection.socket.fd();
    const std::string dropped =
        "the X server at " + connection.where + " closed the connection before answering it";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return {DisplayAnswer::kDropped, dropped};

    uint8_t header[8];
    const Read read = ReadFully(fd, header, sizeof header);
    if (read == Read::kTimedOut)
        return {DisplayAnswer::kUnreachable, "the X server at " + connection.where +
                                                 " does not answer within " +
                                                 std::to_string(kAnswerTimeoutMs / 1000) + " s"};
    if (read == Read::kClosed) return {DisplayAnswer::kDropped, dropped};
    if (header[0] == 1) return {DisplayAnswer::kAccepted, "the X server at " + connection.where};
    // A refusal carries its reason: its length in byte 1, or (asking for
    // more authentication) the whole additional data.
    const size_t additional = (header[6] | header[7] << 8) * size_t{4};
    std::string reason(header[0] == 0 ? header[1] : additional, '\0');
    if (ReadFully(fd, reinterpret_cast<uint8_t*>(reason.data()), reason.size()) != Read::kOk)
        reason.clear();
    reason = Trimmed(std::move(reason));
    return {DisplayAnswer::kRefused, reason.empty() ? "gave no reason" : reason};
}

}  // namespace

DisplayProbe ProbeDisplay(const char* name) {
    if (!name || !*name) return {DisplayAnswer::kNotSet, ""};
    char* host_part = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(name, &host_part, &display, &screen))
        return {DisplayAnswer::kBadName, ""};
    const std::string host = host_part;
    std::free(host_part);

    Connection connection;
    std::string problem;
    const bool connected = host.empty() || host == "unix"
                               ? ConnectLocal(display, &connection, &problem)
                               : ConnectTcp(host, display, &connection, &problem);
    if (!connected) return {DisplayAnswer::kUnreachable, problem};
    return SetUp(connection, display);
}

std::string DescribeDisplayFailure(const char* name, const DisplayProbe& probe) {
    const std::string display =
        "Cannot open the X display '" + std::string(name ? name : "") + "': ";
    switch (probe.answer) {
        case DisplayAnswer::kNotSet: return "Cannot open an X display: DISPLAY is not set";
        case DisplayAnswer::kBadName:
            return display + "not a display name (expected [HOST]:NUMBER[.SCREEN])";
        case DisplayAnswer::kUnreachable: return display + "unreachable, " + probe.detail;
        case DisplayAnswer::kDropped: return display + probe.detail;
        case DisplayAnswer::kRefused: return display + "refused by the X server: " + probe.detail;
        case DisplayAnswer::kAccepted:
            return display + "Xlib failed to connect, though " + probe.detail + " accepts clients";
    }
    return display + "for no known reason";
}

}  // namespace stand_in::win32
