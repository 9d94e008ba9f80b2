/*
 * Turns a path into checked shader text, or into a diagnostic that carries a position.
 * ReadSourceFile opens the file once, reads it between two fstat calls and tries again when they
 * disagree; what it read then passes through CheckSourceText, which needs no file and so serves
 * text from memory too. Failures travel as a SourceFile with ok false, and FormatProblem and
 * FileError produce the message text. InputsReadTheSame repeats the whole read to compare files
 * with what an earlier compile saw.
 */
#include "compile_service/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "compile_service/path_case.h"

namespace stand_in::compile_service {

namespace {

constexpr int kReadAttempts = 3;

// Owns one descriptor, with a negative value for a failed open. Destroying an empty one makes no
// close call, so the errno of that open survives to be reported.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The swap leaves the old descriptor in the right-hand temporary, whose destructor closes it.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

int OpenForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

SourceFile Failure(uint32_t line, uint32_t column, std::string text) {
    SourceFile out;
    out.problem = {hlsl::Diagnostic::Severity::kError, {0, line, column}, std::move(text)};
    return out;
}

// The first NUL byte, as a failure at its line and column; ok otherwise. Other
// bytes are the preprocessor's to judge: any is fine in a comment or a string.
SourceFile CheckEncoding(const std::string& text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const size_t line_start = text.rfind('\n', nul);
        const auto line =
            1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + nul, '\n'));
        const size_t column = line_start == std::string::npos ? nul + 1 : nul - line_start;
        return Failure(line, static_cast<uint32_t>(column), "NUL byte in source file");
    }
    SourceFile ok;
    ok.ok = true;
    return ok;
}

// From the start to the end of the file, bounded: the size may change under us.
bool ReadAll(int fd, std::string* text) {
    char chunk[65536];
    // pread takes its own offset, so each retry on the same descriptor starts at the first byte
    // without a seek.
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text->append(chunk, static_cast<size_t>(got));
        at += got;
        // Passes the limit by at most one chunk and still returns true: judging the length is left
        // to the caller.
        if (text->size() > kMaxSourceBytes) return true;
    }
}

bool SameVersion(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

SourceFile CheckSourceText(std::string text) {
    if (text.size() > kMaxSourceBytes) return Failure(1, 1, "file too large (at most 16 MiB)");
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return Failure(1, 1, "file is empty");
    }
    SourceFile out = CheckEncoding(text);
    if (out.ok) out.text = std::move(text);
    return out;
}

SourceFile ReadSourceFile(const std::string& path) {
    // Opened before it is looked at, so that what is checked is what is read; a
    // FIFO must not block the open.
    FileDescriptor file(OpenForReading(path));
    // Only a missing name gets the search that ignores case. That search may change errno, so when
    // it finds nothing ENOENT is put back for the message.
    if (!file.valid() && errno == ENOENT) {
        if (const std::optional<std::string> actual = FindIgnoringCase(path))
            file = FileDescriptor(OpenForReading(*actual));
        else
            errno = ENOENT;
    }
    if (!file.valid())
        return Failure(1, 1, std::string("cannot open file: ") + std::strerror(errno));
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        struct stat before {};
        if (fstat(file.get(), &before) != 0) {
            return Failure(1, 1, std::string("cannot open file: ") + std::strerror(errno));
        }
        if (S_ISDIR(before.st_mode)) return Failure(1, 1, "cannot open file: Is a directory");
        if (!S_ISREG(before.st_mode)) return Failure(1, 1, "cannot open file: not a regular file");
        if (static_cast<uint64_t>(before.st_size) > kMaxSourceBytes) {
            return Failure(
                1, 1,
                "file too large (" + std::to_string(before.st_size) + " bytes; at most 16 MiB)");
        }
        std::string text;
        if (!ReadAll(file.get(), &text)) {
            return Failure(1, 1, std::string("cannot read file: ") + std::strerror(errno));
        }
        struct stat after {};
        if (fstat(file.get(), &after) != 0) {
            return Failure(1, 1, std::string("cannot read file: ") + std::strerror(errno));
        }
        // An editor saving in place while we read: read again once it settles.
        if (!SameVersion(before, after) || text.size() != static_cast<size_t>(after.st_size)) {
            // The text is dropped and the next attempt measures the file again, so growth past the
            // limit is then caught by the size check.
            continue;
        }
        return CheckSourceText(std::move(text));
    }
    return Failure(1, 1, "file kept changing while it was read; save it again");
}

std::string FormatProblem(const std::string& path, const hlsl::Diagnostic& problem) {
    hlsl::Diagnostics one;
    // Only the position and text are passed on; the problem is formatted as an error whatever its
    // severity.
    one.Error(problem.where, problem.text);
    return one.Format({path});
}

std::string FileError(const std::string& path, const std::string& reason) {
    return FormatProblem(path, {hlsl::Diagnostic::Severity::kError, {0, 1, 1}, reason});
}

std::string PathIn(const std::string& directory, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return directory + "/" + path;
}

bool InputsReadTheSame(const std::string& directory, const std::vector<SourceInput>& inputs) {
    // all_of is true for an empty list, so a compile with no recorded inputs is ruled out first.
    return !inputs.empty() &&
           std::all_of(inputs.begin(), inputs.end(), [&](const SourceInput& input) {
               const SourceFile now = ReadSourceFile(PathIn(directory, input.path));
               return now.ok && now.text == input.text;
           });
}

}  // namespace stand_in::compile_service
