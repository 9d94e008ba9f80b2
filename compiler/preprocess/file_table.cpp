#include "preprocess/file_table.h"

namespace hlsl {

uint32_t FileTable::Intern(const std::string& name) {
    auto [it, added] = index_.emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) {
        names_.push_back(name);
        first_text_.emplace_back();
    }
    return it->second;
}

std::string_view FileTable::Keep(uint32_t index, std::string text) {
    std::optional<std::string_view>& first = first_text_[index];
    if (first && *first == text) return *first;
    std::string_view kept = arena_->Hold(std::move(text));
    if (!first) first = kept;
    return kept;
}

std::vector<SourceText> FileTable::Release() {
    std::vector<SourceText> files;
    files.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) {
        SourceText file;
        file.path = names_[i];
        if (first_text_[i]) file.text = *first_text_[i];
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace hlsl
