#include "runtime_directory.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fixture {

RuntimeDirectory::RuntimeDirectory(bool make_current) : made_current_(make_current) {
    char name[] = "/tmp/fxhost-runtime-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot create a runtime directory");
    path_ = name;
    if (!made_current_) return;
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
        had_previous_ = true;
        previous_ = previous;
    }
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

RuntimeDirectory::~RuntimeDirectory() {
    if (made_current_) {
        if (had_previous_)
            setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace fixture
