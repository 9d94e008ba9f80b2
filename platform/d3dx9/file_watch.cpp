#include "d3dx9/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace stand_in::d3dx9 {

namespace {

constexpr uint32_t kWriteEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

}  // namespace

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FileWatch::Watch(const std::string& path) {
    if (fd_ < 0) return false;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return false;
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
        const int watch = inotify_add_watch(fd_, directory.c_str(), kWriteEvents);
        if (watch < 0) return false;
        found = directories_.emplace(directory, watch).first;
    }
    files_[{found->second, path.substr(slash + 1)}] = path;
    return true;
}

std::vector<std::string> FileWatch::TakeChanged() {
    std::vector<std::string> changed;
    if (fd_ < 0) return changed;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The directory is gone: a later Watch of it watches it anew.
            if (event->mask & IN_IGNORED) Forget(event->wd);
            if (event->len == 0) continue;
            const auto file = files_.find({event->wd, std::string(event->name)});
            if (file != files_.end() &&
                std::find(changed.begin(), changed.end(), file->second) == changed.end())
                changed.push_back(file->second);
        }
    }
    return changed;
}

void FileWatch::Forget(int watch) {
    for (auto it = directories_.begin(); it != directories_.end();)
        it = it->second == watch ? directories_.erase(it) : std::next(it);
    for (auto it = files_.begin(); it != files_.end();)
        it = it->first.first == watch ? files_.erase(it) : std::next(it);
}

}  // namespace stand_in::d3dx9
