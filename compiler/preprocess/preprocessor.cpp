#include "preprocess/preprocessor.h"

#include "preprocess/driver.h"

namespace hlsl {

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, Diagnostics* diagnostics) {
    return Preprocess(main_path, std::move(main_text), read, {}, diagnostics);
}

PreprocessOutput Preprocess(const std::string& main_path, std::string main_text,
                            const FileReader& read, const std::vector<PredefinedMacro>& predefined,
                            Diagnostics* diagnostics) {
    Driver driver(read, diagnostics);
    return driver.Run(main_path, std::move(main_text), predefined);
}

}  // namespace hlsl
