#include "d3dx9/source_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace stand_in {

namespace {

SourceFile Failure(const std::string& path, int line, int column, std::string text) {
    SourceFile out;
    out.problem = ErrorAt({path, line, column}, std::move(text));
    return out;
}

// Length of the UTF-8 sequence at `at`, 0 when it is malformed.
size_t Utf8SequenceLength(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t min = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) { length = 2; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; min = 0x10000; }
    else return 0;
    if (at + length > s.size()) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The first NUL byte or malformed UTF-8 sequence, as a failure; ok otherwise.
SourceFile CheckEncoding(const std::string& path, const std::string& text) {
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\0') return Failure(path, line, column, "NUL byte in source file");
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return Failure(path, line, column, "source file is not valid UTF-8");
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        i += length;
    }
    SourceFile ok;
    ok.ok = true;
    return ok;
}

}  // namespace

SourceFile ReadSourceFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return Failure(path, 1, 1, std::string("cannot open file: ") + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) return Failure(path, 1, 1, "cannot open file: Is a directory");
    if (!S_ISREG(info.st_mode)) return Failure(path, 1, 1, "cannot open file: not a regular file");
    if (static_cast<uint64_t>(info.st_size) > kMaxSourceBytes) {
        return Failure(path, 1, 1, "file too large (" + std::to_string(info.st_size) +
                                       " bytes; at most 16 MiB)");
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return Failure(path, 1, 1, std::string("cannot open file: ") + std::strerror(errno));

    // The size may change under us while an editor saves: read to the end, bounded.
    std::string text;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, got);
        if (text.size() > kMaxSourceBytes) return Failure(path, 1, 1, "file too large (at most 16 MiB)");
    }
    if (std::ferror(file.get())) {
        return Failure(path, 1, 1, std::string("cannot read file: ") + std::strerror(errno));
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return Failure(path, 1, 1, "file is empty");
    }
    SourceFile out = CheckEncoding(path, text);
    if (out.ok) out.text = std::move(text);
    return out;
}

std::string ResolveIncludePath(const std::string& includer, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    const size_t slash = includer.find_last_of('/');
    return slash == std::string::npos ? name : includer.substr(0, slash + 1) + name;
}

}  // namespace stand_in
