// A private stand-in for $XDG_RUNTIME_DIR, so that tests never reach the
// hosts a person or another test runs.
#pragma once

#include <string>

namespace fixture {

class RuntimeDirectory {
public:
    // A new 0700 directory; with `make_current`, XDG_RUNTIME_DIR names it
    // for the object's lifetime.
    explicit RuntimeDirectory(bool make_current = true);
    ~RuntimeDirectory();
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Where the hosts started with it keep their key sockets.
    std::string tap_directory() const { return path_ + "/fxhost"; }
    // "XDG_RUNTIME_DIR=..." for a child's environment.
    std::string variable() const { return "XDG_RUNTIME_DIR=" + path_; }

private:
    std::string path_;
    bool made_current_;
    bool had_previous_ = false;
    std::string previous_;
};

}  // namespace fixture
