#include "win32/key_sources/tap_request.h"

#include <cstring>

namespace stand_in::win32::key_sources {

namespace {

constexpr const char kPrefix[] = "tap ";
constexpr int kFirstFunctionKey = 0x70;  // VK_F1
constexpr int kFunctionKeys = 24;

}  // namespace

int VirtualKeyFromName(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
    int number = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    // "F05" is not a key name.
    if (name[1] == '0' || number < 1 || number > kFunctionKeys) return 0;
    return kFirstFunctionKey + number - 1;
}

std::string TapRequest(const std::string& key_name) { return kPrefix + key_name + "\n"; }

int ParseTapRequest(const char* bytes, size_t size) {
    const size_t prefix = sizeof kPrefix - 1;
    if (size > kMaxTapRequestSize || size < prefix + 2 || bytes[size - 1] != '\n' ||
        std::memcmp(bytes, kPrefix, prefix) != 0)
        return 0;
    return VirtualKeyFromName(std::string(bytes + prefix, size - prefix - 1));
}

}  // namespace stand_in::win32::key_sources
