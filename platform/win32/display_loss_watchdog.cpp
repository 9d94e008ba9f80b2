#include "win32/display_loss_watchdog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace stand_in::win32 {

namespace {

// Ending in order takes well under a second; a run that takes this long after
// the loss is stuck.
constexpr auto kGrace = std::chrono::seconds(3);

std::atomic<bool> armed{false};
std::atomic<int> armed_exit_code{1};
std::atomic_flag started = ATOMIC_FLAG_INIT;

void EndWhenStuck() {
    std::this_thread::sleep_for(kGrace);
    // What the host printed still reaches its reader, unless a stuck thread
    // holds the stream.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    std::fputs("The X server went away and the host did not end; ending it.\n", stderr);
    _exit(armed_exit_code.load());
}

}  // namespace

void ArmDisplayLossWatchdog(int exit_code) {
    armed_exit_code.store(exit_code);
    armed.store(true);
}

void NoteDisplayLost() {
    if (!armed.load() || started.test_and_set()) return;
    std::thread(EndWhenStuck).detach();
}

}  // namespace stand_in::win32
