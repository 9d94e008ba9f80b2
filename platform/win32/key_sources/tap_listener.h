// A host's end of fxhost-key: a datagram socket in the user's tap directory
// that is read without ever waiting.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace stand_in::win32::key_sources {

class TapListener {
public:
    // Clears sockets of hosts that died, then binds this process's socket,
    // mode 0600, accepting requests from processes of `peer_uid` only.
    // nullptr with `problem` set when that fails.
    static std::unique_ptr<TapListener> Open(const std::string& directory, uid_t peer_uid,
                                             std::string* problem);
    ~TapListener();
    TapListener(const TapListener&) = delete;
    TapListener& operator=(const TapListener&) = delete;

    const std::string& path() const { return path_; }

    using TapSink = std::function<void(int virtual_key)>;
    // A control request's text and the socket its answer goes to (empty
    // when the sender has none).
    using ControlSink = std::function<void(const std::string& text, const std::string& reply_to)>;
    using ReportSink = std::function<void(const std::string& line)>;
    // Takes every request waiting now: well-formed ones from the right user
    // go to `tap` or `control`, anything else is dropped with a line to `report`.
    void Drain(const TapSink& tap, const ControlSink& control, const ReportSink& report);

    // Sends a control request's answer without waiting; one that cannot go
    // now is lost, as its sender has stopped waiting or its queue is full.
    void Reply(const std::string& reply_to, const std::string& answer) const;

private:
    TapListener(int fd, std::string path, uid_t peer_uid);

    int fd_;
    std::string path_;
    uid_t peer_uid_;
    // A child that inherits the object must not remove its parent's socket.
    pid_t owner_;
};

}  // namespace stand_in::win32::key_sources
