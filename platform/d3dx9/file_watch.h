// Which of a set of files were written, created or replaced, through inotify
// on their directories (editors often save by renaming a new file over the
// old).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stand_in::d3dx9 {

class FileWatch {
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // -1 when inotify is not available: nothing is ever reported then.
    int fd() const { return fd_; }

    // `path` absolute. False when its directory cannot be watched.
    bool Watch(const std::string& path);

    // The watched paths touched since the last call; never blocks.
    std::vector<std::string> TakeChanged();

private:
    void Forget(int watch);

    int fd_ = -1;
    std::map<std::string, int> directories_;                    // directory → watch
    std::map<std::pair<int, std::string>, std::string> files_;  // (watch, name) → path
};

}  // namespace stand_in::d3dx9
