#include "quiet_load.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pipeline.h"

namespace fxrender {

void LoadShadersQuietly() {
    std::fflush(stdout);
    FILE* lines = std::tmpfile();
    const int saved = dup(1);
    if (lines) dup2(fileno(lines), 1);
    LoadShaders();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (!lines) return;
    std::rewind(lines);
    char line[4096];
    while (std::fgets(line, sizeof line, lines)) {
        if (std::strcmp(line, "Load Shader.\n") != 0) std::fputs(line, stderr);
    }
    std::fclose(lines);
}

}  // namespace fxrender
