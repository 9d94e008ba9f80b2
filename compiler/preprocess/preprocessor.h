// Stage 1: source bytes to one token stream. #include'd files are read
// through the same checks as the main file, so what follows treats them alike.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "preprocess/text_arena.h"
#include "preprocess/token.h"

namespace hlsl {

// Reads a file for the compile: false with `problem` (a one-line reason such as
// "NUL byte in source file") when it cannot be used.
using FileReader =
    std::function<bool(const std::string& path, std::string* text, std::string* problem)>;

struct SourceText {
    std::string path;  // as opened, and as messages name it
    std::string text;
};

// An #include as an include handler is asked for it, the way the Windows
// compiler asks its include interface: the name as written and who includes it.
struct IncludeRequest {
    std::string_view including;  // the including file's path as opened
    std::string_view name;       // between the quotes or the angle brackets
    bool system = false;         // written <name>
};

// Opens an #include into `file`, whose path then names it in messages and for
// #pragma once; false with a one-line `problem` when it cannot.
using IncludeHandler =
    std::function<bool(const IncludeRequest& request, SourceText* file, std::string* problem)>;

// The default handler: the file beside the including one (or the absolute
// name), read through `read`.
IncludeHandler IncludeBeside(FileReader read);

struct PreprocessOutput {
    std::vector<Token> tokens;  // ends with one kEnd token
    // The file table SourceLocation::file indexes: the main file first, then
    // each included file once, in the order first read.
    std::vector<SourceText> files;
    // What the token texts view: the files as read and the text the run
    // made. Held apart so that moving the output keeps the views valid.
    std::unique_ptr<TextArena> texts;
};

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, Diagnostics* diagnostics);

// A macro defined before the main file is read, as a compiler's NAME=VALUE
// define is; `name` may carry a parameter list ("F(x)"), `value` may be empty.
struct PredefinedMacro {
    std::string name;
    std::string value;
};

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, const std::vector<PredefinedMacro>& predefined,
                            Diagnostics* diagnostics);

// The same with #include opened by `include`.
PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const IncludeHandler& include,
                            const std::vector<PredefinedMacro>& predefined,
                            Diagnostics* diagnostics);

}  // namespace hlsl
