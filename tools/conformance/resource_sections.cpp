#include "resource_sections.h"

#include <cstdlib>
#include <optional>

#include "text_util.h"

namespace conformance {

namespace {

std::optional<Filter> ReadFilter(std::string_view word) {
    if (word == "point") return Filter::kPoint;
    if (word == "linear") return Filter::kLinear;
    return std::nullopt;
}

std::optional<Address> ReadAddress(std::string_view word) {
    if (word == "wrap") return Address::kWrap;
    if (word == "mirror") return Address::kMirror;
    if (word == "clamp") return Address::kClamp;
    if (word == "border") return Address::kBorder;
    return std::nullopt;
}

// "size (2d, W, H)".
std::string ReadSize(std::string_view rest, TextureData* texture) {
    const std::vector<std::string_view> items = SplitAny(rest, "(), \t");
    if (items.size() != 3 || items[0] != "2d")
        return "only `size (2d, W, H)` textures are supported";
    texture->width = std::atoi(std::string(items[1]).c_str());
    texture->height = std::atoi(std::string(items[2]).c_str());
    if (texture->width <= 0 || texture->height <= 0) return "texture size must be positive";
    return {};
}

}  // namespace

std::string ReadTextureSection(const std::vector<std::string_view>& lines, TextureData* texture) {
    std::vector<float> values;
    for (std::string_view line : lines) {
        if (StartsWith(line, "size")) {
            if (std::string problem = ReadSize(line.substr(4), texture); !problem.empty())
                return problem;
        } else if (StartsWith(line, "levels")) {
            texture->levels = std::atoi(std::string(Trim(line.substr(6))).c_str());
        } else {
            for (std::string_view word : SplitAny(line, " \t")) {
                const std::string copy(word);
                char* end = nullptr;
                values.push_back(std::strtof(copy.c_str(), &end));
                if (*end != '\0') return "cannot read texel value `" + copy + "`";
            }
        }
    }
    if (texture->width == 0) return "texture has no size line";
    if (texture->levels != 1)
        return "texture has " + std::to_string(texture->levels) +
               " mip levels; the device creates single-level textures only";
    const size_t needed = static_cast<size_t>(texture->width) * texture->height * 4;
    if (values.size() != needed)
        return "texture needs " + std::to_string(needed) + " values, has " +
               std::to_string(values.size());
    texture->texels = std::move(values);
    return {};
}

std::string ReadSamplerSection(const std::vector<std::string_view>& lines,
                               SamplerSettings* sampler) {
    for (std::string_view line : lines) {
        const std::vector<std::string_view> words = SplitAny(line, " \t");
        if (words.size() == 4 && words[0] == "filter") {
            const auto min = ReadFilter(words[1]), mag = ReadFilter(words[2]),
                       mip = ReadFilter(words[3]);
            if (!min || !mag || !mip)
                return "filters are point or linear: `" + std::string(line) + "`";
            sampler->min = *min;
            sampler->mag = *mag;
            sampler->mip = *mip;
        } else if (words.size() == 4 && words[0] == "address") {
            const auto u = ReadAddress(words[1]), v = ReadAddress(words[2]),
                       w = ReadAddress(words[3]);
            if (!u || !v || !w)
                return "addresses are wrap, mirror, clamp or border: `" + std::string(line) + "`";
            sampler->u = *u;
            sampler->v = *v;
            sampler->w = *w;
        } else {
            return "unsupported sampler setting `" + std::string(line) + "`";
        }
    }
    return {};
}

}  // namespace conformance
