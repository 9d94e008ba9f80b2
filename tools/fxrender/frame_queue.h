// Frames handed from the drawing thread to writers on threads of their own,
// so that encoding and writing overlap with drawing the next frames.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"

namespace fxrender {

class FrameQueue {
public:
    // Writes one frame, and may change its bytes on the way: an empty
    // string, or what failed.
    using Writer = std::function<std::string(long index, Picture& picture)>;
    // With one thread the frames are written in the order pushed. At most
    // `most_waiting` frames wait for a writer.
    FrameQueue(int threads, size_t most_waiting, Writer writer);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Waits while the writers are a few frames behind; false once any frame
    // failed, and no frame is taken after that.
    bool Push(long index, Picture picture);
    // Waits for every frame taken; the first failure, or an empty string.
    std::string Finish();

private:
    struct Frame {
        long index;
        Picture picture;
    };
    void Work();

    Writer writer_;
    size_t most_waiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> waiting_;
    bool closing_ = false;
    long failed_index_ = -1;
    std::string failure_;
    std::vector<std::thread> threads_;
};

}  // namespace fxrender
