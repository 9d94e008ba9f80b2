/*
 * Turns command-line words into either a key name or the text of a request to a host.
 * ParseKeyCommand sorts options from words, tries the first word as a key and otherwise leaves the
 * words to MakeRequest, which checks the operands. Problems are found here, before anything is
 * sent, and come back as text with a false result. On false, the command may be partly filled and
 * is not to be used.
 */
#include "key_request.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "win32/key_sources/tap_request.h"

namespace fxhost_key {

const char* const kUsage =
    "usage: fxhost-key KEY       (F1 to F24; F5 reloads the shader)\n"
    "       fxhost-key REQUEST   (pause, play, seek, step, speed, restart, shot, status)\n";

const char* const kRequests =
    "Taps KEY in every running host of yours, or asks each one:\n"
    "  pause, play        holds c0.x still (frames go on, F5 still reloads), lets it run\n"
    "  seek T|+S|-S       c0.x to T seconds, or S seconds later or earlier\n"
    "  step [N]           moves a paused c0.x by N frames of 1/60 s (1; below 0 goes back)\n"
    "  speed X            c0.x runs X seconds a second, 0.25 to 4\n"
    "  restart            c0.x from 0\n"
    "  shot FILE.png      writes the frame on screen, as it is presented\n"
    "  status             c0.x, frames a second, frame time, the clock, the last load\n"
    "  -h, --help         prints this text\n"
    "  --version          prints the version\n"
    "Each host answers with one line. Exit status: 0 when every host did it, 1 when\n"
    "none runs or one refused or did not answer, 2 for a wrong command line.\n";

namespace {

bool IsNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an old error would otherwise count
    // against this number.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // Trailing text, infinities and NaN are refused, so "1.5s" and "inf" are no numbers.
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool EndsWithPng(const std::string& name) {
    // Five characters are the least for a name before the ending; ".png" alone is refused.
    if (name.size() < 5) return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".png";
}

// A relative path would depend on the working directory of the process that opens it, so the
// directory is resolved here. Only the directory has to exist, not the file.
bool AbsoluteShotPath(const std::string& file, std::string* path, std::string* problem) {
    if (!EndsWithPng(file)) {
        *problem = "shot " + file + ": a shot is a .png file";
        return false;
    }
    const size_t slash = file.rfind('/');
    // The slash is kept so that "/a.png" gives "/" and not an empty name. With /work as the
    // current directory, "out/a.png" resolves to "/work/out/a.png".
    const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(directory.c_str(), resolved) || access(resolved, W_OK | X_OK) != 0) {
        *problem = "shot " + file + ": cannot write in " + directory + ": " + std::strerror(errno);
        return false;
    }
    *path = std::string(resolved) + "/" + file.substr(slash == std::string::npos ? 0 : slash + 1);
    return true;
}

// The request for `verb` with its operands, checked as the host would.
bool MakeRequest(const std::vector<std::string>& words, std::string* request,
                 std::string* problem) {
    // words must not be empty; ParseKeyCommand checks that before the call.
    const std::string& verb = words[0];
    const size_t operands = words.size() - 1;
    double number = 0;
    if (verb == "pause" || verb == "play" || verb == "restart" || verb == "status") {
        if (operands != 0) {
            *problem = verb + " takes nothing after it";
            return false;
        }
        *request = verb;
        return true;
    }
    // Must come before the operand count below, which would refuse a step without a number.
    if (verb == "step" && operands == 0) {
        *request = "step 1";
        return true;
    }
    if ((verb == "seek" || verb == "step" || verb == "speed" || verb == "shot") && operands != 1) {
        *problem = verb + " takes one value";
        return false;
    }
    // The verbs that need an operand have exactly one by now. The fallback only serves unknown
    // verbs, which end in the last error.
    const std::string& value = operands == 1 ? words[1] : verb;
    if (verb == "shot") {
        std::string path;
        if (!AbsoluteShotPath(value, &path, problem)) return false;
        *request = "shot " + path;
        return true;
    }
    // The number is only checked; the request carries the word as typed, so "seek +5" keeps the
    // sign that makes it relative. A step of -2 passes and 1.5 does not, as its floor is 1. Both
    // ends of the speed range are allowed.
    if (verb == "seek" || verb == "step" || verb == "speed") {
        if (!IsNumber(value, &number) || (verb == "step" && number != std::floor(number)) ||
            (verb == "speed" && (number < 0.25 || number > 4))) {
            *problem = verb + " " + value +
                       (verb == "seek"   ? ": seconds, T or +S or -S"
                        : verb == "step" ? ": a whole number of frames"
                                         : ": from 0.25 to 4");
            return false;
        }
        *request = verb + " " + value;
        return true;
    }
    *problem = "not a key or a request: " + verb;
    return false;
}

}  // namespace

bool ParseKeyCommand(const std::vector<std::string>& arguments, KeyCommand* command,
                     std::string* problem) {
    std::vector<std::string> words;
    bool options_ended = false;
    // IsNumber needs somewhere to write; only its answer is used here.
    double number = 0;
    for (const std::string& argument : arguments) {
        // "-2" is a relative seek or a step back, not an option.
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-' &&
                            !IsNumber(argument, &number);
        if (!option) {
            words.push_back(argument);
        } else if (argument == "--") {
            // From here on each argument is a word, even one that looks like an option.
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            command->help = true;
        } else if (argument == "--version") {
            command->version = true;
        } else {
            *problem = "unknown option " + argument;
            return false;
        }
    }
    // Help and version need no words, but an unknown option anywhere on the line has already been
    // refused.
    if (command->help || command->version) return true;
    if (words.empty()) {
        *problem = "say which key or request";
        return false;
    }
    // Keys are tried first, so a word that names a key is never read as a request.
    if (stand_in::win32::key_sources::VirtualKeyFromName(words[0]) != 0) {
        if (words.size() != 1) {
            *problem = "a key takes nothing after it";
            return false;
        }
        command->key = words[0];
        return true;
    }
    if (!MakeRequest(words, &command->request, problem)) return false;
    // The limit applies to the form ControlRequest builds, not to the bare words. A shot can reach
    // it through its resolved path, which may be much longer than what was typed.
    if (stand_in::win32::key_sources::ControlRequest(command->request).size() >
        stand_in::win32::key_sources::kMaxRequestSize) {
        *problem = "the request is too long";
        return false;
    }
    return true;
}

}  // namespace fxhost_key
