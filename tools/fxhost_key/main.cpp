// fxhost-key KEY: taps a key (F5 reloads) for every running host of this
// user, for a desktop shortcut, a window manager binding or an editor hook.
#include <cstdio>
#include <string>

#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_request.h"
#include "win32/key_sources/tap_sender.h"

int main(int argc, char* argv[]) {
    using namespace stand_in::win32::key_sources;
    if (argc != 2 || VirtualKeyFromName(argv[1]) == 0) {
        std::fprintf(stderr, "usage: fxhost-key KEY   (KEY is F1 to F24; F5 reloads the shader)\n");
        return 2;
    }
    const TapDirectory directory = FindTapDirectory(false);
    if (directory.path.empty()) {
        std::fprintf(stderr, "fxhost-key: no running host (%s)\n", directory.problem.c_str());
        return 1;
    }
    const TapDelivery delivery = SendTap(directory.path, TapRequest(argv[1]));
    for (const std::string& problem : delivery.problems)
        std::fprintf(stderr, "fxhost-key: %s\n", problem.c_str());
    if (delivery.hosts_reached == 0) {
        std::fprintf(stderr, "fxhost-key: no running host in %s\n", directory.path.c_str());
        return 1;
    }
    return 0;
}
