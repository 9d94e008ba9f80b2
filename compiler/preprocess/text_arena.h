// Stable storage for text the preprocessor makes or reads (files, pasted and
// stringified tokens): views into it stay valid for the whole run.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace hlsl {

class TextArena {
public:
    std::string_view Keep(std::string text) {
        bytes_ += text.size();
        return texts_.emplace_back(std::move(text));
    }
    size_t bytes() const { return bytes_; }

private:
    std::deque<std::string> texts_;
    size_t bytes_ = 0;
};

}  // namespace hlsl
