// fxhost-key KEY | REQUEST: taps a key (F5 reloads) for every running host of
// this user, or asks each one to hold, move or report its clock, or to write
// the frame on screen; for a desktop shortcut, a window manager binding or
// an editor hook.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fxhost_version.h"
#include "key_request.h"
#include "win32/key_sources/tap_directory.h"
#include "win32/key_sources/tap_request.h"
#include "win32/key_sources/tap_sender.h"

namespace {

using namespace stand_in::win32::key_sources;

// A host draws continually, so it answers within a frame; a runaway shader
// takes about a second a frame.
constexpr double kAnswerSeconds = 5.0;

int Tap(const std::string& directory, const std::string& key) {
    const TapDelivery delivery = SendTap(directory, TapRequest(key));
    for (const std::string& problem : delivery.problems)
        std::fprintf(stderr, "fxhost-key: %s\n", problem.c_str());
    if (delivery.hosts_reached == 0) {
        std::fprintf(stderr, "fxhost-key: no running host in %s\n", directory.c_str());
        return 1;
    }
    return 0;
}

int Ask(const std::string& directory, const std::string& request) {
    const ControlDelivery delivery =
        SendControl(directory, ControlRequest(request), kAnswerSeconds);
    for (const std::string& problem : delivery.problems)
        std::fprintf(stderr, "fxhost-key: %s\n", problem.c_str());
    if (delivery.hosts_reached == 0) {
        std::fprintf(stderr, "fxhost-key: no running host in %s\n", directory.c_str());
        return 1;
    }
    bool all_done = int(delivery.answers.size()) == delivery.hosts_reached;
    for (const ControlAnswer& answer : delivery.answers) {
        // Several hosts: say which one answered.
        const std::string who =
            delivery.hosts_reached > 1 ? "host " + std::to_string(answer.host_pid) + ": " : "";
        std::fprintf(answer.done ? stdout : stderr, "%s%s\n", who.c_str(), answer.line.c_str());
        all_done = all_done && answer.done;
    }
    if (int(delivery.answers.size()) < delivery.hosts_reached)
        std::fprintf(stderr, "fxhost-key: %d of %d hosts did not answer within %.0f s\n",
                     delivery.hosts_reached - int(delivery.answers.size()), delivery.hosts_reached,
                     kAnswerSeconds);
    return all_done ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    fxhost_key::KeyCommand command;
    std::string problem;
    if (!fxhost_key::ParseKeyCommand(std::vector<std::string>(argv + 1, argv + argc), &command,
                                     &problem)) {
        std::fprintf(stderr, "fxhost-key: %s\n%s", problem.c_str(), fxhost_key::kUsage);
        return 2;
    }
    if (command.help) {
        std::fputs(fxhost_key::kUsage, stdout);
        std::fputs(fxhost_key::kRequests, stdout);
        return 0;
    }
    if (command.version) {
        std::printf("fxhost-key %s\n", FXHOST_VERSION);
        return 0;
    }
    const TapDirectory directory = FindTapDirectory(false);
    if (directory.path.empty()) {
        std::fprintf(stderr, "fxhost-key: no running host (%s)\n", directory.problem.c_str());
        return 1;
    }
    return command.key.empty() ? Ask(directory.path, command.request)
                               : Tap(directory.path, command.key);
}
