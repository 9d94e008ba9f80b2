/*
 * Passes frames from the pushing thread to writer threads through a bounded deque. One mutex
 * guards the deque, the closing flag and the recorded failure, and one condition variable
 * announces changes to them. Push blocks while the deque is full, Work empties it with the lock
 * released during writing, and Finish closes it and joins the threads.
 */
#include "frame_queue.h"

namespace fxrender {

FrameQueue::FrameQueue(int threads, size_t most_waiting, Writer writer)
    : writer_(std::move(writer)), most_waiting_(most_waiting) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

FrameQueue::~FrameQueue() { Finish(); }

bool FrameQueue::Push(long index, Picture picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < most_waiting_ || failed_index_ >= 0; });
    if (failed_index_ >= 0) return false;
    waiting_.push_back(Frame{index, std::move(picture)});
    changed_.notify_all();
    return true;
}

std::string FrameQueue::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    // A second call, such as the destructor's, finds nothing to join and returns the same failure.
    threads_.clear();
    return failure_;
}

void FrameQueue::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
        // Closing alone does not end a thread; frames already taken are emptied out first.
        if (waiting_.empty()) return;
        Frame frame = std::move(waiting_.front());
        waiting_.pop_front();
        // Push and the workers wait on the same variable, so waking a single thread could pick one
        // that still cannot go on.
        changed_.notify_all();
        // After a failure the remaining frames are dropped unwritten, which also hands back their
        // memory.
        if (failed_index_ >= 0) continue;
        lock.unlock();
        std::string problem = writer_(frame.index, frame.picture);
        // Its memory goes back to be read into again.
        frame.picture = Picture();
        lock.lock();
        // The earliest frame that failed is the one to name.
        if (!problem.empty() && (failed_index_ < 0 || frame.index < failed_index_)) {
            failed_index_ = frame.index;
            failure_ = std::move(problem);
            changed_.notify_all();
        }
    }
}

}  // namespace fxrender
