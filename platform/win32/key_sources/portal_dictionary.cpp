#include "win32/key_sources/portal_dictionary.h"

#include <cstring>

namespace stand_in::win32::key_sources {

std::map<std::string, std::string> ReadTextEntries(sd_bus_message* message) {
    std::map<std::string, std::string> entries;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return entries;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0 ||
            sd_bus_message_peek_type(message, &type, &contents) < 0 || !contents)
            break;
        const char* value = nullptr;
        if ((std::strcmp(contents, "s") == 0 || std::strcmp(contents, "o") == 0) &&
            sd_bus_message_read(message, "v", contents, &value) >= 0 && value)
            entries[key] = value;
        else
            sd_bus_message_skip(message, "v");
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return entries;
}

}  // namespace stand_in::win32::key_sources
