// Stable storage for text the preprocessor reads or makes (files, pasted and
// stringified tokens): views into it stay valid as long as the arena lives.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace hlsl {

class TextArena {
public:
    // Text the run made; counted in bytes().
    std::string_view Keep(std::string text) {
        bytes_ += text.size();
        return Hold(std::move(text));
    }
    // Text read from elsewhere, such as a file: not counted.
    std::string_view Hold(std::string text) { return texts_.emplace_back(std::move(text)); }
    size_t bytes() const { return bytes_; }

private:
    std::deque<std::string> texts_;
    size_t bytes_ = 0;
};

}  // namespace hlsl
