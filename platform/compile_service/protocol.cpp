/*
 * Turns compile requests and answers into byte payloads and carries them over a socket as
 * length-prefixed frames. Each Encode function fills a Writer, and its Decode partner reads the
 * same fields in the same order with a Reader, so the two must change together. Integers travel in
 * the machine's own byte order, so both ends must share it. SendFrame and ReceiveFrame know
 * nothing of the fields inside a payload.
 */
#include "compile_service/protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace stand_in::compile_service {

namespace {

// Builds a payload by appending. Strings and lists start with a 32-bit count: bytes for a string,
// words for Words, records for Pairs. The string "abc" takes 7 bytes, four for the count and three
// for the text.
class Writer {
public:
    void U32(uint32_t value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        out_.insert(out_.end(), bytes, bytes + sizeof value);
    }
    void String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void Words(const std::vector<uint32_t>& words) {
        U32(static_cast<uint32_t>(words.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        out_.insert(out_.end(), bytes, bytes + words.size() * sizeof(uint32_t));
    }
    // A list of records of two strings each: macros, files.
    template <class Item>
    void Pairs(const std::vector<Item>& items, std::string Item::*first,
               std::string Item::*second) {
        U32(static_cast<uint32_t>(items.size()));
        for (const Item& item : items) {
            String(item.*first);
            String(item.*second);
        }
    }
    // Moves the bytes out, so the Writer is finished after this call.
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// Every read checks the bounds; a short or overlong payload fails Done().
class Reader {
public:
    // Keeps a reference only: the payload must outlive the Reader.
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool U32(uint32_t* value) {
        if (!Has(sizeof *value)) return false;
        std::memcpy(value, bytes_.data() + at_, sizeof *value);
        at_ += sizeof *value;
        return true;
    }
    bool String(std::string* text) {
        uint32_t size = 0;
        // A failure can leave the position past the size field, so a Reader cannot retry; the
        // Decode functions stop at the first false.
        if (!U32(&size) || !Has(size)) return false;
        text->assign(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return true;
    }
    bool Words(std::vector<uint32_t>* words) {
        uint32_t count = 0;
        // Comparing by division first keeps count * 4 from overflowing where size_t has 32 bits.
        // Has then checks the product against the bytes really left.
        if (!U32(&count) || count > bytes_.size() / sizeof(uint32_t) ||
            !Has(count * sizeof(uint32_t))) {
            return false;
        }
        words->resize(count);
        std::memcpy(words->data(), bytes_.data() + at_, count * sizeof(uint32_t));
        at_ += count * sizeof(uint32_t);
        return true;
    }
    template <class Item>
    bool Pairs(std::vector<Item>* items, std::string Item::*first, std::string Item::*second) {
        uint32_t count = 0;
        // Each record takes at least the two sizes.
        if (!U32(&count) || count > (bytes_.size() - at_) / 8) return false;
        // The check above bounds this allocation by the payload's own length: with 40 bytes left,
        // at most 5 records are accepted.
        items->resize(count);
        for (Item& item : *items)
            if (!String(&(item.*first)) || !String(&(item.*second))) return false;
        return true;
    }
    bool Done() const { return at_ == bytes_.size(); }

private:
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could.
    bool Has(size_t size) const { return size <= bytes_.size() - at_; }

    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

using Clock = std::chrono::steady_clock;

// Fills `size` bytes, polling against the deadline when there is one.
ReceiveStatus ReceiveExactly(int socket, uint8_t* into, size_t size, bool has_deadline,
                             Clock::time_point deadline) {
    size_t got = 0;
    while (got < size) {
        if (has_deadline) {
            // Worked out anew on each pass, so data arriving in small pieces does not extend the
            // wait. The cast drops fractions: less than one millisecond left counts as timed out.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd watch{socket, POLLIN, 0};
            const int ready =
                left.count() > 0 ? poll(&watch, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return ReceiveStatus::kClosed;
            if (ready == 0) return ReceiveStatus::kTimedOut;
        }
        const ssize_t n = recv(socket, into + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed the stream; a frame cut off halfway is reported the same way
        // as an error.
        if (n <= 0) return ReceiveStatus::kClosed;
        got += static_cast<size_t>(n);
    }
    return ReceiveStatus::kOk;
}

}  // namespace

// The order of the defines matters, and std::equal with both end iterators also returns false when
// their counts differ.
bool SameRequest(const CompileRequest& a, const CompileRequest& b) {
    const auto same_macro = [](const CompileMacro& x, const CompileMacro& y) {
        return x.name == y.name && x.value == y.value;
    };
    return a.working_directory == b.working_directory && a.path == b.path && a.entry == b.entry &&
           a.profile == b.profile && a.flags == b.flags &&
           std::equal(a.defines.begin(), a.defines.end(), b.defines.begin(), b.defines.end(),
                      same_macro);
}

std::vector<uint8_t> EncodeRequest(const CompileRequest& request) {
    Writer out;
    out.String(request.working_directory);
    out.String(request.path);
    out.String(request.entry);
    out.String(request.profile);
    out.U32(request.flags);
    out.Pairs(request.defines, &CompileMacro::name, &CompileMacro::value);
    return out.Take();
}

// Fields are decoded straight into `request`, so a false return can leave it partly filled. Done
// comes last to refuse leftover bytes.
bool DecodeRequest(const std::vector<uint8_t>& bytes, CompileRequest* request) {
    Reader in(bytes);
    return in.String(&request->working_directory) && in.String(&request->path) &&
           in.String(&request->entry) && in.String(&request->profile) && in.U32(&request->flags) &&
           in.Pairs(&request->defines, &CompileMacro::name, &CompileMacro::value) && in.Done();
}

std::vector<uint8_t> EncodeResponse(const CompileOutput& output) {
    Writer out;
    out.U32(output.ok ? 1 : 0);
    out.Words(output.blob);
    out.String(output.messages);
    out.Pairs(output.inputs, &SourceInput::path, &SourceInput::text);
    out.U32(output.worker_microseconds);
    return out.Take();
}

bool DecodeResponse(const std::vector<uint8_t>& bytes, CompileOutput* output) {
    Reader in(bytes);
    uint32_t ok = 0;
    // EncodeResponse writes only 0 or 1 for the flag, so a larger value marks a malformed payload.
    if (!in.U32(&ok) || ok > 1 || !in.Words(&output->blob) || !in.String(&output->messages) ||
        !in.Pairs(&output->inputs, &SourceInput::path, &SourceInput::text) ||
        !in.U32(&output->worker_microseconds) || !in.Done()) {
        return false;
    }
    // Set only after the whole payload has passed; on failure `ok` keeps its earlier value, though
    // other fields may have changed.
    output->ok = ok == 1;
    return true;
}

bool SendFrame(int socket, const std::vector<uint8_t>& payload) {
    // The limit also keeps the length within 32 bits, so the cast below loses nothing.
    if (payload.size() > kMaxFrameBytes) return false;
    const auto size = static_cast<uint32_t>(payload.size());
    std::vector<uint8_t> frame(sizeof size);
    std::memcpy(frame.data(), &size, sizeof size);
    // Length and payload share one buffer, so a single loop deals with partial sends across both.
    frame.insert(frame.end(), payload.begin(), payload.end());
    size_t sent = 0;
    while (sent < frame.size()) {
        // send may accept only part of the rest, hence the offset. MSG_NOSIGNAL turns a closed
        // peer into an error return.
        const ssize_t n = send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

ReceiveStatus ReceiveFrame(int socket, int timeout_ms, std::vector<uint8_t>* payload) {
    const bool has_deadline = timeout_ms >= 0;
    // One deadline covers both the length and the body. With a negative timeout it lies in the
    // past, but has_deadline keeps it from being used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    uint32_t size = 0;
    ReceiveStatus status = ReceiveExactly(socket, reinterpret_cast<uint8_t*>(&size), sizeof size,
                                          has_deadline, deadline);
    if (status != ReceiveStatus::kOk) return status;
    // Tested before the resize, so at most 64 MiB is allocated. The body stays unread, which means
    // the socket is no longer at the start of a frame after kMalformed.
    if (size > kMaxFrameBytes) return ReceiveStatus::kMalformed;
    payload->resize(size);
    // A size of 0 returns kOk at once, with an empty payload.
    return ReceiveExactly(socket, payload->data(), size, has_deadline, deadline);
}

}  // namespace stand_in::compile_service
