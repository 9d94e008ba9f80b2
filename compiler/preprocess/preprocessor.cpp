#include "preprocess/preprocessor.h"

#include "preprocess/driver.h"
#include "preprocess/include_path.h"

namespace hlsl {

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, Diagnostics* diagnostics) {
    return Preprocess(main_path, std::move(main_text), read, {}, diagnostics);
}

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, const std::vector<PredefinedMacro>& predefined,
                            Diagnostics* diagnostics) {
    return Preprocess(main_path, std::move(main_text), IncludeBeside(read), predefined,
                      diagnostics);
}

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const IncludeHandler& include,
                            const std::vector<PredefinedMacro>& predefined,
                            Diagnostics* diagnostics) {
    Driver driver(include, diagnostics);
    return driver.Run(main_path, std::move(main_text), predefined);
}

IncludeHandler IncludeBeside(FileReader read) {
    return [read = std::move(read)](const IncludeRequest& request, SourceText* file,
                                    std::string* problem) {
        file->path = ResolveInclude(request.including, request.name);
        return read && read(file->path, &file->text, problem);
    };
}

}  // namespace hlsl
