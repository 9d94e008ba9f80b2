#include "d3dx9/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace stand_in::d3dx9 {

namespace {

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char problem[256] = "";
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void RecordError(png_structp png, png_const_charp message) {
    auto* write = static_cast<PngWrite*>(png_get_error_ptr(png));
    std::snprintf(write->problem, sizeof write->problem, "%s", message);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng returns to the setjmp point on error, so nothing here may own
// anything that needs destroying.
bool Encode(PngWrite& write, FILE* file, const uint8_t* rgba, int width, int height) {
    if (setjmp(png_jmpbuf(write.png))) return false;
    png_init_io(write.png, file);
    png_set_IHDR(write.png, write.info, png_uint_32(width), png_uint_32(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Frames of a sequence come by the hundred: speed over the last few percent of size.
    png_set_compression_level(write.png, 1);
    png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(write.png, write.info);
    // The fourth byte of each pixel is the unused X channel.
    png_set_filler(write.png, 0, PNG_FILLER_AFTER);
    for (int row = 0; row < height; ++row)
        png_write_row(write.png, rgba + size_t(row) * size_t(width) * 4);
    png_write_end(write.png, write.info);
    return true;
}

}  // namespace

std::string WritePngFile(const std::string& path, const uint8_t* rgba, int width, int height) {
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return "cannot write " + path + ": " + std::strerror(errno);
    PngWrite write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, RecordError, IgnoreWarning);
    if (write.png) write.info = png_create_info_struct(write.png);
    bool written = write.info && Encode(write, file, rgba, width, height);
    written = std::fflush(file) == 0 && written;
    const int saved_errno = errno;
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return "";
    const std::string reason = write.problem[0] ? write.problem : std::strerror(saved_errno);
    std::remove(temporary.c_str());
    return "cannot write " + path + ": " + reason;
}

}  // namespace stand_in::d3dx9
