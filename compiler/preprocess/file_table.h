// The compile's file table: one index per distinct path or #line name, in
// the order first seen, with the text each file had when first read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "preprocess/preprocessor.h"
#include "preprocess/text_arena.h"

namespace hlsl {

class FileTable {
public:
    // File texts are kept in `arena`.
    explicit FileTable(TextArena* arena) : arena_(arena) {}

    uint32_t Intern(const std::string& name);
    const std::vector<std::string>& names() const { return names_; }

    // Keeps `text` read for file `index` for the whole run; a text equal to
    // the one kept before is not kept twice.
    std::string_view Keep(uint32_t index, std::string text);

    // The table as the output carries it, with a copy of each first text.
    std::vector<SourceText> Release();

private:
    TextArena* arena_;
    std::unordered_map<std::string, uint32_t> index_;
    std::vector<std::string> names_;
    std::vector<std::optional<std::string_view>> first_text_;  // per index, none for #line names
};

}  // namespace hlsl
