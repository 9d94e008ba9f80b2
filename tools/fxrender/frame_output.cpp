/*
 * Opens the destination for rendered frames: numbered PNG files, a raw stream or an ffmpeg video.
 * Each output moves incoming pictures into a FrameQueue, whose threads convert them to RGBA and
 * write them, so Write can return before its frame is out and a failure may first show in a later
 * Write or in Finish. PNG files may be written out of order by several threads, while a stream has
 * one writer thread and keeps the order. The video is such a stream into a pipe read by an ffmpeg
 * child, and its Finish also ends the child and puts the file in place.
 */
#include "frame_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "d3dx9/png_file.h"
#include "frame_queue.h"

// POSIX leaves this declaration to the program; ffmpeg is started with this environment.
extern char** environ;

namespace fxrender {

namespace {

// "a.png" gives ".", "/a.png" gives "/" and "/out/a.png" gives "/out".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Said before the first frame rather than after it.
std::string DirectoryProblem(const std::string& file) {
    const std::string directory = DirectoryOf(file);
    struct stat facts {};
    if (stat(directory.c_str(), &facts) != 0)
        return "cannot write " + file + ": " + directory + ": " + std::strerror(errno);
    if (!S_ISDIR(facts.st_mode))
        return "cannot write " + file + ": " + directory + " is no directory";
    // Creating a file in a directory takes search permission as well as write permission.
    if (access(directory.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + file + ": " + directory + ": " + std::strerror(errno);
    return "";
}

// An empty entry in PATH means the current directory, so "/bin:" tries "/bin/ffmpeg" and then
// "./ffmpeg". The result is empty when no entry has the program.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With `<=`, an empty entry after a final colon gets its turn too; `end + 1` then passes the
    // size and ends the loop.
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        const std::string candidate =
            (end > start ? directories.substr(start, end - start) : ".") + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Two frames waiting for each writer, unless that holds more than a few
// hundred megabytes of a large picture.
size_t MostWaiting(int threads, int width, int height) {
    // At 1920x1080 a frame is 8294400 bytes and 32 fit, so 4 threads get their full 8; at
    // 3840x2160 only 8 fit, so 8 threads get 8 rather than 16. A frame beyond the limit still gets
    // one place, as Push could never proceed with none. Width, height and threads must be above
    // zero.
    constexpr size_t kMostBytes = size_t(256) << 20;
    const size_t frame_bytes = size_t(width) * size_t(height) * 4;
    return std::clamp(kMostBytes / frame_bytes, size_t(1), size_t(threads) * 2);
}

// A pipe may take only part of a frame at once, so the rest is offered again until all of it is
// out. As main ignores SIGPIPE, a reader that has gone arrives here as an error from write.
std::string WriteAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return std::strerror(errno);
        done += size_t(written);
    }
    return "";
}

// One PNG file per frame. Since each frame's index goes into its file name, it does not matter
// which thread finishes first.
class ImageFiles : public FrameOutput {
public:
    ImageFiles(std::string pattern, int width, int height)
        : pattern_(std::move(pattern)),
          width_(width),
          height_(height),
          queue_(EncoderThreads(), MostWaiting(EncoderThreads(), width, height),
                 [this](long index, Picture& picture) {
                     // The alpha bytes stay as they were read back; just red and blue change
                     // places.
                     picture.MakeRgba(false);
                     return stand_in::d3dx9::WritePngFile(ImageFileName(pattern_, index),
                                                          picture.bytes(), width_, height_);
                 }) {}
    bool Write(long index, Picture picture) override {
        return queue_.Push(index, std::move(picture));
    }
    std::string Finish() override { return queue_.Finish(); }

private:
    // Encoding a frame takes longer than drawing a cheap one; the driver's
    // rasterizer threads keep the rest of the machine.
    static int EncoderThreads() {
        // hardware_concurrency may return 0 when the count is unknown, which becomes one thread;
        // 12 cores give 6 and 32 give 8.
        const int cores = int(std::thread::hardware_concurrency());
        return std::clamp(cores / 2, 1, 8);
    }
    std::string pattern_;
    int width_;
    int height_;
    // Declared last: its threads use the members above, so it must start after they are set and be
    // joined before they are destroyed.
    FrameQueue queue_;
};

// Raw frames into a file descriptor, in order.
class FrameStream : public FrameOutput {
public:
    FrameStream(int fd, std::string name, int width, int height)
        : fd_(fd),
          name_(std::move(name)),
          queue_(1, MostWaiting(1, width, height), [this](long, Picture& picture) {
              // The back buffer's format has no alpha: the picture is opaque.
              picture.MakeRgba(true);
              const std::string problem = WriteAll(fd_, picture.bytes(), picture.size());
              // An empty string means success to the queue, so the prefix is put on real failures
              // alone.
              return problem.empty() ? problem : "cannot write to " + name_ + ": " + problem;
          }) {}
    bool Write(long index, Picture picture) override {
        return queue_.Push(index, std::move(picture));
    }
    std::string Finish() override { return queue_.Finish(); }

protected:
    // Not closed by this class: main closes the descriptor it passed in, and FfmpegVideo closes
    // its pipe.
    int fd_;
    std::string name_;
    FrameQueue queue_;
};

// ffmpeg reading raw frames from a pipe into a file under a temporary name,
// renamed when ffmpeg ends well and removed otherwise.
class FfmpegVideo : public FrameStream {
public:
    FfmpegVideo(int fd, pid_t child, std::string temporary, std::string file, int width, int height)
        : FrameStream(fd, "ffmpeg", width, height),
          child_(child),
          temporary_(std::move(temporary)),
          file_(std::move(file)) {}
    // Reaps the child even if the caller never called Finish. It has to happen here, while the
    // names and the base's queue still exist.
    ~FfmpegVideo() override { Finish(); }
    // The order matters: the queue drains first so that every accepted frame has been dealt with,
    // then closing the pipe tells ffmpeg the input has ended, and only then can the wait return.
    // Waiting before closing would leave both processes waiting for each other.
    std::string Finish() override {
        std::string problem = queue_.Finish();
        if (child_ <= 0) return problem;
        close(fd_);
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped, so a later call, such as the destructor's, neither closes the
        // descriptor again nor repeats the rename.
        child_ = 0;
        if (problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            problem = "ffmpeg could not make " + file_ + " (its messages are above)";
        // Both names share a directory, so this is a plain rename that replaces an older file in
        // one step; until then that file is untouched.
        if (problem.empty() && std::rename(temporary_.c_str(), file_.c_str()) != 0)
            problem = "cannot write " + file_ + ": " + std::strerror(errno);
        if (!problem.empty()) std::remove(temporary_.c_str());
        return problem;
    }

private:
    pid_t child_;
    std::string temporary_;
    std::string file_;
};

// "DIR/film.part-PID.mp4" for "DIR/film.mp4": ffmpeg picks the format by the ending.
std::string TemporaryVideoName(const std::string& file) {
    const size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    // A dot before the last slash belongs to a directory: "out.d/film" has no ending and becomes
    // "out.d/film.part-PID".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = file.size();
    return file.substr(0, dot) + ".part-" + std::to_string(getpid()) + file.substr(dot);
}

std::unique_ptr<FrameOutput> StartFfmpeg(const RenderOptions& options, OpenFailure* failure) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        failure->problem = "writing " + options.output +
                           " needs ffmpeg, which is not installed: sudo apt-get install ffmpeg";
        // The same code main returns for a command line it refuses; other failures here keep the
        // default 1.
        failure->exit_code = 2;
        return nullptr;
    }
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    char rate[32];
    // 17 significant digits carry a double over exactly: 29.97 is passed as 29.969999999999999.
    std::snprintf(rate, sizeof rate, "%.17g", options.fps);
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                          "-f",     "rawvideo",     "-pix_fmt",  "rgba",  "-s",
                                          size,     "-r",           rate,        "-i",    "-"};
    // Players expect 4:2:0 from the common video formats; it needs even sides.
    if (options.width % 2 == 0 && options.height % 2 == 0)
        arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
    const std::string temporary = TemporaryVideoName(options.output);
    arguments.push_back(temporary);
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, which must not change from here until
    // the spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps the pipe's write end out of ffmpeg, which would otherwise hold its own
    // input open and never see it end. The copy made on descriptor 0 below does not inherit the
    // flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        failure->problem = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // ffmpeg's own output would mix with the frames of a caller's pipe.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the read end held here too, writing after ffmpeg had died would block on a full pipe
    // instead of failing.
    close(pipe_fds[0]);
    if (spawned != 0) {
        close(pipe_fds[1]);
        // posix_spawn returns the error number itself rather than setting errno.
        failure->problem = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return nullptr;
    }
    // The write end and the child now belong to the video, whose Finish closes the one and reaps
    // the other.
    return std::make_unique<FfmpegVideo>(pipe_fds[1], child, temporary, options.output,
                                         options.width, options.height);
}

}  // namespace

std::unique_ptr<FrameOutput> OpenFrameOutput(const RenderOptions& options, int frames_fd,
                                             OpenFailure* failure) {
    switch (options.kind) {
        case OutputKind::kRaw:
            return std::make_unique<FrameStream>(frames_fd, "standard output", options.width,
                                                 options.height);
        case OutputKind::kVideo:
            failure->problem = DirectoryProblem(options.output);
            if (!failure->problem.empty()) return nullptr;
            return StartFfmpeg(options, failure);
        case OutputKind::kImages:
            // The pattern has no directory of its own to check, so the first frame's file name
            // stands for it.
            failure->problem = DirectoryProblem(ImageFileName(options.output, 0));
            if (!failure->problem.empty()) return nullptr;
            return std::make_unique<ImageFiles>(options.output, options.width, options.height);
    }
    return nullptr;
}

}  // namespace fxrender
