#include "win32/key_sources/tap_request.h"

#include <cstring>

namespace stand_in::win32::key_sources {

namespace {

constexpr const char kPrefix[] = "tap ";
constexpr const char kControlPrefix[] = "clock ";
constexpr const char kDone[] = "done ";
constexpr const char kRefused[] = "refused ";
constexpr int kFirstFunctionKey = 0x70;  // VK_F1
constexpr int kFunctionKeys = 24;

// After `prefix`, one line of printable text ending in a line end.
bool ReadLineAfter(const char* prefix, const char* bytes, size_t size, std::string* text) {
    const size_t length = std::strlen(prefix);
    if (size > kMaxRequestSize || size < length + 2 || bytes[size - 1] != '\n' ||
        std::memcmp(bytes, prefix, length) != 0)
        return false;
    for (size_t i = length; i + 1 < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    text->assign(bytes + length, size - length - 1);
    return true;
}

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

std::string ControlRequest(const std::string& text) { return kControlPrefix + text + "\n"; }

bool ParseControlRequest(const char* bytes, size_t size, std::string* text) {
    return ReadLineAfter(kControlPrefix, bytes, size, text);
}

std::string ControlReply(bool done, const std::string& line) {
    return (done ? kDone : kRefused) + line + "\n";
}

bool ParseControlReply(const char* bytes, size_t size, bool* done, std::string* line) {
    *done = ReadLineAfter(kDone, bytes, size, line);
    return *done || ReadLineAfter(kRefused, bytes, size, line);
}

}  // namespace stand_in::win32::key_sources
