#include "preprocess/file_table.h"

namespace hlsl {

uint32_t FileTable::Intern(const std::string& name) {
    auto [it, added] = index_.emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) {
        names_.push_back(name);
        first_text_.push_back(nullptr);
    }
    return it->second;
}

std::string_view FileTable::Keep(uint32_t index, std::string text) {
    std::string* first = first_text_[index];
    if (first != nullptr && *first == text) return *first;
    std::string& kept = texts_.emplace_back(std::move(text));
    if (first == nullptr) first_text_[index] = &kept;
    return kept;
}

std::vector<SourceText> FileTable::Release() {
    std::vector<SourceText> files;
    files.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) {
        SourceText file;
        file.path = names_[i];
        if (first_text_[i] != nullptr) file.text = std::move(*first_text_[i]);
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace hlsl
