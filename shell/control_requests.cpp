// The author's requests from outside the window: the clock held, moved and
// sped up, the frame on screen written to a file, and how the host is doing.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pipeline.h"
#include "shell.h"

static const double MIN_SPEED = 0.25;
static const double MAX_SPEED = 4.0;
static const double STEP_SECONDS = 1.0 / 60.0;

void AnswerControlRequest(HWND window, HWND answer_to, bool done, const char* line) {
    COPYDATASTRUCT answer;
    answer.dwData = done ? 1 : 0;
    answer.cbData = static_cast<DWORD>(std::string(line).size());
    answer.lpData = const_cast<char*>(line);
    SendMessageA(answer_to, WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                 reinterpret_cast<LPARAM>(&answer));
}

static bool ReadNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

static std::string Describe(const char* format, double value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

static std::string ClockLine() { return Describe("c0.x = %.4f", ShaderConstants[0]); }

// Seeks stop at 0, where the host's clock starts.
static void SeekFromZero(double seconds) { SeekShaderClock(seconds > 0.0 ? seconds : 0.0); }

static std::string StatusLine() {
    char line[256];
    std::snprintf(line, sizeof line,
                  "c0.x = %.4f, %.1f fps, frame %.1f ms, %s at speed %g, last load %s",
                  ShaderConstants[0], FrameRate.frames_per_second, FrameRate.frame_ms,
                  ShaderClock.paused ? "paused" : "playing", ShaderClock.speed,
                  ShadersLoaded() ? "ok" : "failed");
    return line;
}

// The answer for every request but a shot, which is answered once written.
static bool Perform(const std::string& verb, const std::string& argument, std::string* line) {
    double number = 0.0;
    if (verb == "pause" && argument.empty()) {
        PauseShaderClock(true);
        *line = "paused at " + ClockLine();
    } else if (verb == "play" && argument.empty()) {
        PauseShaderClock(false);
        *line = "playing from " + ClockLine();
    } else if (verb == "restart" && argument.empty()) {
        SeekShaderClock(0.0);
        *line = ClockLine();
    } else if (verb == "status" && argument.empty()) {
        *line = StatusLine();
    } else if (verb == "seek" && ReadNumber(argument, &number)) {
        const bool relative = argument[0] == '+' || argument[0] == '-';
        SeekFromZero(relative ? ShaderConstants[0] + number : number);
        *line = ClockLine();
    } else if (verb == "step" && ReadNumber(argument, &number) && number == std::floor(number)) {
        if (!ShaderClock.paused) {
            *line = "step moves a paused clock: pause first";
            return false;
        }
        SeekFromZero(ShaderConstants[0] + number * STEP_SECONDS);
        *line = ClockLine();
    } else if (verb == "speed" && ReadNumber(argument, &number)) {
        if (number < MIN_SPEED || number > MAX_SPEED) {
            *line = "speed " + argument + ": from 0.25 to 4";
            return false;
        }
        SetShaderClockSpeed(number);
        *line = Describe("speed %g, ", number) + ClockLine();
    } else {
        *line = "not a request: " + verb + (argument.empty() ? "" : " " + argument);
        return false;
    }
    return true;
}

LRESULT HandleControlRequest(HWND window, HWND answer_to, const COPYDATASTRUCT* request) {
    const std::string text(static_cast<const char*>(request->lpData), request->cbData);
    const size_t space = text.find(' ');
    const std::string verb = text.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : text.substr(space + 1);
    if (verb == "shot" && !argument.empty()) {
        RequestFrameShot(argument.c_str(), window, answer_to);
        return TRUE;
    }
    std::string line;
    const bool done = Perform(verb, argument, &line);
    AnswerControlRequest(window, answer_to, done, line.c_str());
    return TRUE;
}
