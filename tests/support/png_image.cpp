#include "png_image.h"

#include <png.h>

#include <cstring>

namespace fixture {

PngImage ReadPng(const std::string& path) {
    PngImage image;
    png_image reader;
    std::memset(&reader, 0, sizeof reader);
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) return image;
    reader.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reader));
    if (!png_image_finish_read(&reader, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&reader);
        return image;
    }
    image.width = int(reader.width);
    image.height = int(reader.height);
    image.rgba = std::move(pixels);
    return image;
}

}  // namespace fixture
