// The bodies of [srv N] and [sampler N] sections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "test_file.h"

namespace conformance {

// Each reader returns an empty string on success, else what is wrong.
std::string ReadTextureSection(const std::vector<std::string_view>& lines, TextureData* texture);
std::string ReadSamplerSection(const std::vector<std::string_view>& lines,
                               SamplerSettings* sampler);

}  // namespace conformance
