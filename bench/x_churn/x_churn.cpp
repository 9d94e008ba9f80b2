// fxbench-x-churn: opens and closes connections to $DISPLAY as fast as it
// can until SIGTERM, then prints how many opened and how many XOpenDisplay
// refused: the load under which an X server drops some connections as it
// accepts them, and their share.
#include <X11/Xlib.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> stop{false};

void OnTerm(int) { stop = true; }

// A connection the server drops after it opened is a failure too; Xlib
// would otherwise end the process.
void OnConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

int main() {
    signal(SIGTERM, OnTerm);
    signal(SIGINT, OnTerm);
    signal(SIGPIPE, SIG_IGN);
    long opened = 0;
    long failed = 0;
    while (!stop) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            ++failed;
            continue;
        }
        bool lost = false;
        XSetIOErrorExitHandler(display, OnConnectionLost, &lost);
        XSync(display, False);
        if (lost) {
            ++failed;  // a dead connection cannot be closed; it is left as it is
        } else {
            ++opened;
            XCloseDisplay(display);
        }
    }
    const long tries = opened + failed;
    std::printf("plain XOpenDisplay: %ld tries, %ld failed (%.2f %%)\n", tries, failed,
                tries ? 100.0 * failed / tries : 0.0);
    return 0;
}
